#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "shell/task_runner.h"
#include "shell/worker_pool.h"

namespace pembrel::shell {

// Runs one window's bound-method calls on worker threads in the order the page sent them: a
// call starts once the one before it has finished, so quick calls (settings, bounds, tab
// selection) reach the controller in order. A call that is still running after a short grace
// (it waits for the network, the engine or a dialog) stops holding up the ones behind it.
// Lives on the main thread.
class CallOrder {
 public:
  // The grace keeps every quick call in order while a slow one cannot hold up the window.
  static constexpr std::chrono::milliseconds kGrace{30};

  CallOrder(TaskRunner& mainThread, WorkerPool& workers);
  ~CallOrder();
  CallOrder(const CallOrder&) = delete;
  CallOrder& operator=(const CallOrder&) = delete;

  // `work` runs on a worker; `done` runs afterwards on the main thread, unless this object is
  // gone by then.
  void add(std::function<void()> work, std::function<void()> done);

 private:
  struct Pending {
    std::function<void()> work;
    std::function<void()> done;
  };
  void startNext();
  void finished(std::uint64_t call);

  TaskRunner& mainThread_;
  WorkerPool& workers_;
  std::deque<Pending> pending_;
  std::uint64_t counter_ = 0;
  std::uint64_t blocking_ = 0;  // the call the next one waits for; 0 when none
  std::unique_ptr<Timer> grace_;
  // Cleared on destruction, so that late completions find nothing.
  std::shared_ptr<CallOrder*> self_;
};

}  // namespace pembrel::shell
