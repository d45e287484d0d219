#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pembrel::app {

// Work that must stay off the main thread and touches no controller state (writing the favicon
// cache), run in order on one thread of its own. Destroying the queue finishes what was posted.
class BackgroundQueue {
 public:
  BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;
  ~BackgroundQueue();

  // Any thread.
  void post(std::function<void()> work);
  // Waits until everything posted before the call has run.
  void drain();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the fields above exist
};

}  // namespace pembrel::app
