#pragma once

#include <map>
#include <string>

#include "browser/host.h"

namespace pembrel::browser {

inline constexpr unsigned kEscapeKey = 27;

// The action of a key press in a page view with the modifiers that were held: the action bound to
// the chord, or "stop" for Escape alone while the page loads (as Escape does in every browser)
// unless Escape is bound. Empty when the key belongs to the page. Hosts call this for key-down
// presses that are not auto-repeats.
inline std::string shortcutAction(const std::map<Key, std::string>& shortcuts, const Key& pressed,
                                  bool loading) {
  if (const auto bound = shortcuts.find(pressed); bound != shortcuts.end()) {
    return bound->second;
  }
  const bool modified = pressed.Ctrl || pressed.Alt || pressed.Shift;
  if (pressed.Code == kEscapeKey && !modified && loading) {
    return "stop";
  }
  return "";
}

}  // namespace pembrel::browser
