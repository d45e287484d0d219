/*
 * Runs queued work on threads that share one queue, with mutex_ guarding the queue, the counters
 * and the stop flag.
 */
#include "shell/worker_pool.h"

namespace pembrel::shell {

WorkerPool::WorkerPool(std::size_t maxThreads) : maxThreads_(maxThreads < 1 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
  {
    // The lock must be released before the joins, because each worker needs it to finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void WorkerPool::run(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (idle_ == 0 && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { serve(); });
  } else {
    wake_.notify_one();
  }
}

bool WorkerPool::busy() const {
  std::lock_guard lock(mutex_);
  return running_ > 0 || !queue_.empty();
}

void WorkerPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // Stopping also ends the wait, but queued work is still taken first.
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) {
      return;  // stopping, and nothing left to do
    }
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // Work runs unlocked, so it may itself call run() or busy().
    lock.unlock();
    work();
    work = nullptr;  // whatever the work captured goes before the pool counts it as done
    lock.lock();
    --running_;
  }
}

}  // namespace pembrel::shell
