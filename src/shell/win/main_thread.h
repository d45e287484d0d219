#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "shell/shell.h"
#include "shell/task_runner.h"

namespace pembrel::shell::win {

// The main thread's work queue on its Win32 message queue: a message-only window receives one
// message per round of posted work and the timers' WM_TIMER. Work posted from any thread runs
// on the thread that made this object, in the order it was posted, whenever that thread
// dispatches its messages (the application's loop, a dialog's modal loop, the engine's wait
// while a view is created).
class MainThread : public TaskRunner {
 public:
  MainThread();
  ~MainThread() override;
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool isCurrent() const { return std::this_thread::get_id() == owner_; }

  void post(std::function<void()> work) override;
  // On the main thread the work runs at once; elsewhere the caller waits until it has run.
  void invokeSync(std::function<void()> work);
  // On the main thread only; the timer is stopped on the main thread too.
  std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                    std::function<void()> fire) override;

  // The queue behind the message-only window (internal to the implementation).
  struct Queue;

 private:
  std::thread::id owner_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace pembrel::shell::win
