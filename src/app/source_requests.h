#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/text_slot.h"

namespace pembrel::app {

// The callers waiting for pages' source in one window, by tab: each waits on another thread
// for its own slot, which the page's answer fills. Main thread only.
class SourceRequests {
 public:
  // A new waiter for the tab's source.
  std::shared_ptr<TextSlot> add(const std::string& tabID);
  // A waiter that gave up, or whose request failed.
  void forget(const std::string& tabID, const std::shared_ptr<TextSlot>& slot);
  // The page's answer goes to every caller waiting for the tab.
  void answer(const std::string& tabID, const std::string& text);
  bool empty() const { return waiting_.empty(); }

  // How long a caller waits for a page's source; tests shorten it.
  std::chrono::milliseconds timeout{10000};

 private:
  std::map<std::string, std::vector<std::shared_ptr<TextSlot>>> waiting_;
};

}  // namespace pembrel::app
