/*
 * Runs posted work in order on one worker thread, with a single mutex guarding the queue and both
 * flags.
 */
#include "app/background.h"

namespace pembrel::app {

BackgroundQueue::BackgroundQueue() : worker_([this] { run(); }) {}

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void BackgroundQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void BackgroundQueue::drain() {
  std::unique_lock lock(mutex_);
  // The running item has already left the queue, hence busy_. Called from inside posted work, this
  // would wait forever.
  changed_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void BackgroundQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) {
      return;  // stopping, and everything posted has run
    }
    std::function<void()> work = std::move(pending_.front());
    pending_.pop_front();
    busy_ = true;
    // Unlocked while the work runs, so that it may itself post.
    lock.unlock();
    work();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace pembrel::app
