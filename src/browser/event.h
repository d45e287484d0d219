#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"

namespace pembrel::browser {

// What the engine host reports to the controller. `Type` says which fields are filled: the tab
// report ("state", "navigation-committed", "navigation-completed"), "new-tab", "close-tab",
// "store-install", "audio-state", "download", "shortcut", "find-result", "source",
// "data-cleared", "chrome-hover", "ctrl-down", "ctrl-up", "menu-dismiss" and "permission" (the
// question a tab asks the user now: `Text` the kind, `URL` the asking page; an empty kind when it
// asks nothing).
struct Event {
  std::string Type;
  std::vector<std::string> Regions;
  std::string TabID;
  std::string URL;
  std::string Title;
  std::string Favicon;
  bool Loading = false;
  bool Audible = false;
  bool Muted = false;
  bool CanGoBack = false;
  bool CanGoForward = false;
  std::string Error;
  std::string Text;
  std::string Action;
  std::string DownloadID;
  std::string Path;
  std::string Filename;
  std::int64_t Received = 0;
  std::int64_t Total = 0;
  std::string State;

  friend bool operator==(const Event&, const Event&) = default;
};

// The JSON form: members in field order, empty texts, lists and zero counts left out, "tabID"
// and the five flags always written.
Json toJson(const Event& event);
// Reads an object over the current values; refuses a mistyped member.
Status decodeJson(const Json& value, Event& event);

}  // namespace pembrel::browser
