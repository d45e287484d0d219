#pragma once

#include <memory>
#include <thread>

#include "shell/shell.h"
#include "update/updater.h"

namespace pembrel::app {

// The background update of the root window: a round 1.5 seconds after start and then an hour
// after each round ends. Its network work runs on a thread of its own, which reaches the windows
// only by posting to the main thread, so the main thread may wait for it at the end.
struct AutomaticUpdate {
  explicit AutomaticUpdate(update::Service service)
      : updater(std::make_shared<update::Updater>(std::move(service))) {}
  AutomaticUpdate(const AutomaticUpdate&) = delete;
  AutomaticUpdate& operator=(const AutomaticUpdate&) = delete;
  ~AutomaticUpdate() {
    updater->Cancel();
    if (round.joinable()) {
      round.join();
    }
  }

  std::shared_ptr<update::Updater> updater;  // its own cancellation, apart from the manual one
  std::unique_ptr<shell::Timer> timer;       // the next round
  std::thread round;                         // the running or last round's network work
};

}  // namespace pembrel::app
