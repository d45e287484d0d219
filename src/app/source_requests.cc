/*
 * Hands a page's source to each caller waiting for its tab; a tab has an entry only while it has a
 * waiting slot, which is what lets empty() look at the map alone.
 */
#include "app/source_requests.h"

#include <algorithm>

namespace pembrel::app {

std::shared_ptr<TextSlot> SourceRequests::add(const std::string& tabID) {
  auto slot = std::make_shared<TextSlot>();
  waiting_[tabID].push_back(slot);
  return slot;
}

void SourceRequests::forget(const std::string& tabID, const std::shared_ptr<TextSlot>& slot) {
  const auto waiting = waiting_.find(tabID);
  // The answer may have come first and removed the entry.
  if (waiting != waiting_.end()) {
    std::erase(waiting->second, slot);
    if (waiting->second.empty()) {
      waiting_.erase(waiting);
    }
  }
}

void SourceRequests::answer(const std::string& tabID, const std::string& text) {
  const auto waiting = waiting_.find(tabID);
  if (waiting == waiting_.end()) {
    return;
  }
  for (const std::shared_ptr<TextSlot>& slot : waiting->second) {
    slot->offer(text);
  }
  waiting_.erase(waiting);
}

}  // namespace pembrel::app
