#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "shell/shell.h"
#include "shell/task_runner.h"

namespace pembrel::shell::gtk {

// The main thread's work queue on the GLib main loop. Work posted from any thread runs on the
// thread that made this object, in the order it was posted, whenever that thread's default main
// context is iterated (the application's loop, a dialog's nested loop, a test's loop).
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
  std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                    std::function<void()> fire) override;

 private:
  struct Queue;

  std::thread::id owner_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace pembrel::shell::gtk
