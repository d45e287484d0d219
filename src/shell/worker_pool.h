#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pembrel::shell {

// The threads that run bound-method calls, so that a call that waits (an engine answer, a
// download, a dialog) never blocks the main thread. Threads are started on demand up to a limit
// and kept; beyond the limit, work waits in order.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t maxThreads);
  // Waits for the work already queued and running.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void run(std::function<void()> work);
  // True while some work is queued or running.
  bool busy() const;

 private:
  void serve();

  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace pembrel::shell
