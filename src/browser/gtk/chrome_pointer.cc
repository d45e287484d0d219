// Chrome regions: cutting the front end's menus, pop-ups and hovered controls out of the page
// container, following the pointer and the Ctrl key, and dismissing open menus.
#include <algorithm>

#include "browser/chrome_regions.h"
#include "browser/gtk/rounded_mask.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

namespace {

constexpr guint kChromePollMilliseconds = 40;

std::vector<ChromeRegion> persistentRegions(const std::vector<ChromeRegion>& regions) {
  std::vector<ChromeRegion> persistent;
  std::copy_if(regions.begin(), regions.end(), std::back_inserter(persistent),
               [](const ChromeRegion& region) { return region.Persistent; });
  return persistent;
}

bool ownRectContains(const ChromeRegion& region, double x, double y) {
  return region.X <= x && x < region.X + region.Width && region.Y <= y &&
         y < region.Y + region.Height;
}

Error cairoError(const char* format, cairo_status_t status) {
  return Error::wrap(format, Error(cairo_status_to_string(status)));
}

// The pixels a mask removes from the container.
RegionPtr maskRegion(const ChromeMask& mask) {
  RegionPtr region(cairo_region_create());
  for (const ChromePixels& band : roundedMaskBands(mask)) {
    const cairo_rectangle_int_t rect{band.left, band.top, band.right - band.left,
                                     band.bottom - band.top};
    if (cairo_region_union_rectangle(region.get(), &rect) != CAIRO_STATUS_SUCCESS) {
      break;  // the region carries the error status
    }
  }
  return region;
}

}  // namespace

Status WebKitHost::SetChromeRegions(const std::vector<ChromeRegion>& regions) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (closed_) {
    return {};
  }
  if (Status valid = ValidateChromeRegions(regions); !valid) {
    return valid;
  }
  if (persistentRegions(chromeRegions_) != persistentRegions(regions)) {
    menuDismissal_.reset();  // a different set of pop-ups is open
  }
  chromeRegions_ = regions;
  if (regions.empty()) {
    stopChromeTimer();
  } else if (chromeTimer_ == 0) {
    chromeTimer_ = g_timeout_add(kChromePollMilliseconds, chromeTick, this);
  }
  pollChrome();
  return applyChromeClip();
}

gboolean WebKitHost::chromeTick(gpointer self) {
  static_cast<WebKitHost*>(self)->pollChrome();
  return G_SOURCE_CONTINUE;
}

void WebKitHost::stopChromeTimer() {
  if (chromeTimer_ != 0) {
    g_source_remove(chromeTimer_);
    chromeTimer_ = 0;
  }
}

bool WebKitHost::hasPersistentRegion() const {
  return std::any_of(chromeRegions_.begin(), chromeRegions_.end(),
                     [](const ChromeRegion& region) { return region.Persistent; });
}

bool WebKitHost::foreground() const {
  return gtk_window_is_active(parent_.get());
}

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
      for (const ChromeRegion& region : chromeRegions_) {
        if (ownRectContains(region, x, y)) {
          hovered.push_back(region.ID);
        }
      }
    }
  }
  setChromeHover(std::move(hovered));

  const bool isForeground = foreground();
  menuDismissal_.trackActivation(isForeground, hasPersistentRegion());
  const bool ctrl = isForeground && (modifiers & GDK_CONTROL_MASK) != 0;
  if (ctrl != ctrlHeld_) {
    ctrlHeld_ = ctrl;
    emit(tabEvent(ctrl ? "ctrl-down" : "ctrl-up"));
  }
  if (!closed_ && menuDismissal_.takeDismissal()) {
    emit(tabEvent("menu-dismiss"));
  }
}

void WebKitHost::setChromeHover(std::vector<std::string> hovered) {
  if (hovered == chromeHovered_) {
    return;
  }
  chromeHovered_ = hovered;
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
  const bool belongs = toWindowPoint(rootX, rootY, x, y) &&
                       menuClickBelongsToShell(visible_, bounds_, chromeRegions_, x, y);
  menuDismissal_.noteClick(belongs, hasPersistentRegion());
}

Status WebKitHost::applyChromeClip() {
  if (!container_) {
    return {};
  }
  // Logical pixels are GTK's unit for placement, shapes and pointer positions alike, and they
  // equal the front end's CSS pixels; GDK scales shapes to device pixels itself.
  constexpr double scale = 1;
  std::vector<ChromeMask> masks;
  if (visible_) {
    for (const ChromeRegion& region : chromeRegions_) {
      const bool hovered = std::find(chromeHovered_.begin(), chromeHovered_.end(), region.ID) !=
                           chromeHovered_.end();
      if (region.Persistent || region.Overlay || hovered) {
        if (auto mask = chromeClipMask(bounds_, region, scale)) {
          masks.push_back(*mask);
        }
      }
    }
  }
  if (masks.empty()) {
    if (chromeClipped_) {
      gtk_widget_shape_combine_region(container_.get(), nullptr);
      chromeClipped_ = false;
    }
    return {};
  }
  const cairo_rectangle_int_t content{0, 0, toPixels(std::max(0.0, bounds_.Width * scale)),
                                      toPixels(std::max(0.0, bounds_.Height * scale))};
  RegionPtr shape(cairo_region_create_rectangle(&content));
  if (cairo_status_t status = cairo_region_status(shape.get()); status != CAIRO_STATUS_SUCCESS) {
    return cairoError("create browser region: %w", status);
  }
  for (const ChromeMask& mask : masks) {
    RegionPtr cut = maskRegion(mask);
    if (cairo_status_t status = cairo_region_status(cut.get()); status != CAIRO_STATUS_SUCCESS) {
      return cairoError("create browser chrome region: %w", status);
    }
    if (cairo_status_t status = cairo_region_subtract(shape.get(), cut.get());
        status != CAIRO_STATUS_SUCCESS) {
      return cairoError("clip browser chrome region: %w", status);
    }
  }
  // GTK keeps its own copy and applies it again whenever the container's window is made.
  gtk_widget_shape_combine_region(container_.get(), shape.get());
  chromeClipped_ = true;
  return {};
}

}  // namespace pembrel::browser::gtk
