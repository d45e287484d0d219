#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "shell/shell.h"

namespace pembrel::shell {

// The main thread's work queue as the platform-free parts of a shell see it: work posted from
// any thread runs on the main thread in the order it was posted, and timers fire there.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  virtual void post(std::function<void()> work) = 0;
  virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                            std::function<void()> fire) = 0;
};

}  // namespace pembrel::shell
