// The chrome regions as the host follows them: the front end's new regions, the pointer over
// them and the Ctrl key, polled while there are regions, and clicks that dismiss open menus.
#include "base/try.h"
#include "browser/chrome_regions.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

// Turns the front end's regions, the pointer position and the Ctrl key into the cut of the page
// container and into hover, Ctrl and menu events. SetChromeRegions stores a validated set, starts
// or stops the timer and polls once itself; later ticks reach the same pollChrome. That direct
// poll also runs for an empty set, so the hover of regions that are gone is dropped although the
// timer has stopped. The clip is applied again at the end because a poll applies it only when the
// hover changed, while new rectangles need a new cut regardless.
Status WebKitHost::SetChromeRegions(const std::vector<ChromeRegion>& regions) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (closed_) {
    return {};
  }
  PEMBREL_TRY(ValidateChromeRegions(regions));
  chromeClip_.setRegions(regions);
  if (regions.empty()) {
    chromeClip_.stopPolling();
  } else {
    chromeClip_.startPolling(chromeTick, this);
  }
  pollChrome();
  return applyChromeClip();
}

gboolean WebKitHost::chromeTick(gpointer self) {
  static_cast<WebKitHost*>(self)->pollChrome();
  return G_SOURCE_CONTINUE;
}

bool WebKitHost::foreground() const {
  return gtk_window_is_active(parent_.get());
}

// Subtracts the window's origin and the overlay's offset within it: a root x of 500 with origin
// 300 and offset 20 gives 180. On false, x and y keep their old values.
bool WebKitHost::toWindowPoint(double rootX, double rootY, double& x, double& y) const {
  GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(parent_.get()));
  int overlayX = 0;
  int overlayY = 0;
  if (!toplevel ||
      !gtk_widget_translate_coordinates(GTK_WIDGET(overlay_.get()), GTK_WIDGET(parent_.get()), 0, 0,
                                        &overlayX, &overlayY)) {
    return false;
  }
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(toplevel, &originX, &originY);
  // GTK already works in device-independent (logical) pixels, the front end's CSS pixels.
  x = rootX - originX - overlayX;
  y = rootY - originY - overlayY;
  return true;
}

void WebKitHost::pollChrome() {
  if (closed_) {
    return;
  }
  std::vector<std::string> hovered;
  GdkModifierType modifiers{};
  // Before the window is realized there is no GdkWindow: hover stays empty and no modifier counts
  // as held.
  if (GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(parent_.get()))) {
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(toplevel)));
    double rootX = 0;
    double rootY = 0;
    gdk_device_get_position_double(pointer, nullptr, &rootX, &rootY);
    gdk_window_get_device_position(toplevel, pointer, nullptr, nullptr, &modifiers);
    // Only a pointer over this window (not over another application's window above it) hovers.
    GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    double x = 0;
    double y = 0;
    if (under && gdk_window_get_toplevel(under) == toplevel && toWindowPoint(rootX, rootY, x, y)) {
      hovered = chromeClip_.regionsAt(x, y);
    }
  }
  setChromeHover(std::move(hovered));

  const bool isForeground = foreground();
  MenuDismissal& dismissal = chromeClip_.menuDismissal();
  dismissal.trackActivation(isForeground, chromeClip_.hasPersistentRegion());
  // Ctrl counts only while the window is active, so switching away with the key down sends
  // "ctrl-up".
  const bool ctrl = isForeground && (modifiers & GDK_CONTROL_MASK) != 0;
  if (chromeClip_.setCtrlHeld(ctrl)) {
    emit(tabEvent(ctrl ? "ctrl-down" : "ctrl-up"));
  }
  // Events emitted above may have led to the host closing, hence the second look at closed_.
  if (!closed_ && dismissal.takeDismissal()) {
    emit(tabEvent("menu-dismiss"));
  }
}

void WebKitHost::setChromeHover(std::vector<std::string> hovered) {
  // Unchanged hover ends here, which keeps the steady polling from sending an event per tick.
  if (!chromeClip_.setHovered(hovered)) {
    return;
  }
  (void)applyChromeClip();
  Event event = tabEvent("chrome-hover");
  event.Regions = std::move(hovered);
  emit(event);
}

void WebKitHost::noteMenuMouseDown(double rootX, double rootY) {
  if (closed_) {
    return;
  }
  double x = 0;
  double y = 0;
  // A point that cannot be translated counts as outside the shell. The click is only noted here;
  // pollChrome takes the dismissal and emits it.
  const bool belongs = toWindowPoint(rootX, rootY, x, y) &&
                       menuClickBelongsToShell(visible_, bounds_, chromeClip_.regions(), x, y);
  chromeClip_.menuDismissal().noteClick(belongs, chromeClip_.hasPersistentRegion());
}

Status WebKitHost::applyChromeClip() {
  return chromeClip_.apply(container_.get(), bounds_, visible_);
}

}  // namespace pembrel::browser::gtk
