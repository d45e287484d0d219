#pragma once

#include <map>
#include <string>
#include <utility>

namespace pembrel::app {

// A question a page asks the user (camera, microphone, location, notifications).
struct PermissionPrompt {
  std::string url;   // the page that asks
  std::string kind;  // "camera", "microphone", "camera-microphone", "location", "notifications"
};

// The open questions of one window's tabs, one per tab. Main thread only.
class PermissionPrompts {
 public:
  using ByTab = std::map<std::string, PermissionPrompt>;

  // The tab's question becomes `prompt`, or none when its kind is empty.
  void set(const std::string& tabID, PermissionPrompt prompt) {
    if (prompt.kind.empty()) {
      open_.erase(tabID);
    } else {
      open_[tabID] = std::move(prompt);
    }
  }
  // True when the tab had a question.
  bool forget(const std::string& tabID) { return open_.erase(tabID) > 0; }
  const ByTab& open() const { return open_; }

 private:
  ByTab open_;
};

}  // namespace pembrel::app
