#pragma once

#include <memory>

#include "model/store_writer.h"
#include "shell/shell.h"

namespace pembrel::app {

// A window's saving: the delayed save that gathers changes, and (root only) the writer that
// takes every window's saves off the main thread. Main thread only.
struct Saving {
  std::unique_ptr<shell::Timer> timer;         // the pending delayed save
  std::unique_ptr<model::StoreWriter> writer;  // root only: made on first use
};

}  // namespace pembrel::app
