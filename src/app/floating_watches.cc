/*
 * Keeps one record per watched tab and a single polling flag: watch returns true only when it
 * turns polling on, so its caller starts one poll until stopPolling clears the flag.
 */
#include "app/floating_watches.h"

namespace pembrel::app {

bool FloatingWatches::watch(const std::string& id) {
  if (!watches_.contains(id)) {
    watches_[id] = std::make_shared<FloatingTab>(FloatingTab{false, now()});
  }
  if (polling_) {
    return false;
  }
  polling_ = true;
  return true;
}

std::shared_ptr<FloatingTab> FloatingWatches::find(const std::string& id) const {
  const auto found = watches_.find(id);
  return found == watches_.end() ? nullptr : found->second;
}

void FloatingWatches::stopPolling() {
  polling_ = false;
  next_.reset();
}

void FloatingWatches::clear() {
  stopPolling();
  watches_.clear();
}

}  // namespace pembrel::app
