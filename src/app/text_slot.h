#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace pembrel::app {

// A queue of one answer between the main thread and a caller waiting on another thread. Later
// answers are dropped, so a callback that fires after the caller gave up does no harm.
template <typename T>
class AnswerSlot {
 public:
  // Puts the answer in unless the slot is already full; never waits.
  bool offer(T answer) {
    {
      std::lock_guard lock(mutex_);
      if (answer_) {
        return false;
      }
      answer_.emplace(std::move(answer));
    }
    filled_.notify_all();
    return true;
  }

  // The answer, once it arrives within `timeout`.
  std::optional<T> waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    filled_.wait_for(lock, timeout, [this] { return answer_.has_value(); });
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<T> answer_;
};

using TextSlot = AnswerSlot<std::string>;

}  // namespace pembrel::app
