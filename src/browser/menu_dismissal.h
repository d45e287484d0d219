#pragma once

#include <vector>

#include "browser/bounds.h"

// When the front end shows menus or panels over the page (persistent chrome regions), a click
// into a page view or a switch to another application must close them. Page views are separate
// native windows, so the front end never sees those clicks; the host watches for them and sends
// one "menu-dismiss" per set of open pop-ups. This is the platform-free part of that watch.
namespace pembrel::browser {

class MenuDismissal {
 public:
  // A different set of pop-ups opened: forget what was seen for the previous set.
  void reset() { *this = MenuDismissal{}; }

  // Watching: pop-ups are open and not yet dismissed.
  bool armed(bool popupsOpen) const { return popupsOpen && !dismissed_; }

  // A mouse button went down in this window outside the front end's own areas (or elsewhere).
  void noteClick(bool belongsToShell, bool popupsOpen);

  // Called on every poll: losing the foreground after having had it since the pop-ups opened is
  // a reason to dismiss; never having had it is not.
  void trackActivation(bool foreground, bool popupsOpen);

  // True exactly once per set of pop-ups, on the poll after a reason was seen.
  bool takeDismissal();

 private:
  bool wasForeground_ = false;
  bool dismissed_ = false;
  bool pending_ = false;
};

// Whether a click at (x, y), in device-independent window coordinates, reaches the front end
// itself: always while the content is hidden, outside the content rectangle (left and top edges
// inside), and inside a chrome region's rounded cut-out. A click on a page answers false.
bool menuClickBelongsToShell(bool contentVisible, const Bounds& content,
                             const std::vector<ChromeRegion>& regions, double x, double y);

}  // namespace pembrel::browser
