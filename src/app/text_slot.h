#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace pembrel::app {

// A queue of one text between the main thread and a caller waiting on another thread.
class TextSlot {
 public:
  // Puts the text in unless the slot is already full; never waits.
  bool offer(std::string text) {
    {
      std::lock_guard lock(mutex_);
      if (text_) {
        return false;
      }
      text_ = std::move(text);
    }
    filled_.notify_all();
    return true;
  }

  // The text, once it arrives within `timeout`.
  std::optional<std::string> waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    filled_.wait_for(lock, timeout, [this] { return text_.has_value(); });
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<std::string> text_;
};

}  // namespace pembrel::app
