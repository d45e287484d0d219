#pragma once

#include <string>

#include "model/state.h"
#include "shell/shell.h"

namespace pembrel::app {

// The options of a browser window: frameless, at least 600 x 400, the front end at "/". The
// stored size is used when it is a usable window size, otherwise 816 x 616.
shell::WindowOptions browserWindowOptions(const model::Settings& settings,
                                          const std::string& title);

}  // namespace pembrel::app
