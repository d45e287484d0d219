/*
 * Clicks and foreground losses only set a pending reason; takeDismissal hands it out once and then
 * disarms both inputs until reset.
 */
#include "browser/menu_dismissal.h"

#include "browser/chrome_regions.h"

namespace pembrel::browser {

void MenuDismissal::noteClick(bool belongsToShell, bool popupsOpen) {
  if (armed(popupsOpen) && !belongsToShell) {
    pending_ = true;
  }
}

void MenuDismissal::trackActivation(bool foreground, bool popupsOpen) {
  if (!armed(popupsOpen)) {
    return;
  }
  if (foreground) {
    wasForeground_ = true;
  } else if (wasForeground_) {
    pending_ = true;
  }
}

bool MenuDismissal::takeDismissal() {
  if (dismissed_ || !pending_) {
    return false;
  }
  // From here armed() is false, so a later click cannot queue a second dismissal.
  dismissed_ = true;
  pending_ = false;
  return true;
}

bool menuClickBelongsToShell(bool contentVisible, const Bounds& content,
                             const std::vector<ChromeRegion>& regions, double x, double y) {
  if (!contentVisible) {
    return true;
  }
  // With X 100 and Width 50, x = 100 is inside and x = 150 already belongs to the shell.
  const bool insideContent = content.X <= x && x < content.X + content.Width && content.Y <= y &&
                             y < content.Y + content.Height;
  return !insideContent || chromeContains(regions, x, y);
}

}  // namespace pembrel::browser
