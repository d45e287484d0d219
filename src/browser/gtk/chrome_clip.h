#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "browser/bounds.h"
#include "browser/menu_dismissal.h"

namespace pembrel::browser::gtk {

// The front end's chrome regions as one host keeps them: the regions it reported, the ones the
// pointer is over, whether the page container is cut, whether Ctrl is held, the poll that follows
// pointer and keyboard while there are regions, and the dismissal of open menus. Main thread only.
class ChromeClip {
 public:
  ChromeClip() = default;
  ChromeClip(const ChromeClip&) = delete;
  ChromeClip& operator=(const ChromeClip&) = delete;
  ~ChromeClip() { stopPolling(); }

  // The front end's new regions; a different set of persistent ones (pop-ups) starts the menu
  // dismissal over.
  void setRegions(std::vector<ChromeRegion> regions);
  const std::vector<ChromeRegion>& regions() const { return regions_; }
  // Whether pop-ups are open.
  bool hasPersistentRegion() const;
  // The regions whose own rectangle holds the point, in the front end's coordinates.
  std::vector<std::string> regionsAt(double x, double y) const;

  // The regions under the pointer; true when they changed.
  bool setHovered(const std::vector<std::string>& hovered);
  // Whether Ctrl is held; true when that changed.
  bool setCtrlHeld(bool held);
  MenuDismissal& menuDismissal() { return menuDismissal_; }

  // Calls `tick` with `data` every 40 ms until stopped; already polling, nothing changes.
  void startPolling(GSourceFunc tick, gpointer data);
  void stopPolling();

  // Cuts the regions that show (pop-ups, overlays and hovered controls) out of `container`,
  // placed at `bounds`; a hidden page area, or nothing to cut, leaves the container whole.
  Status apply(GtkWidget* container, const Bounds& bounds, bool visible);

 private:
  std::vector<ChromeRegion> regions_;
  std::vector<std::string> hovered_;
  guint poll_ = 0;  // GLib source id of the poll, 0 when stopped
  bool clipped_ = false;
  bool ctrlHeld_ = false;
  MenuDismissal menuDismissal_;
};

}  // namespace pembrel::browser::gtk
