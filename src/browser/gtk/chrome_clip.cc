// Cutting the front end's menus, pop-ups and hovered controls out of the page container.
#include "browser/gtk/chrome_clip.h"

#include <algorithm>

#include "base/glib_handles.h"
#include "browser/chrome_regions.h"
#include "browser/gtk/rounded_mask.h"

namespace pembrel::browser::gtk {

namespace {

constexpr guint kPollMilliseconds = 40;

// Keeps the list order, and setRegions compares the results element by element, so a pop-up that
// moved or changed places counts as a different set.
std::vector<ChromeRegion> persistentRegions(const std::vector<ChromeRegion>& regions) {
  std::vector<ChromeRegion> persistent;
  std::copy_if(regions.begin(), regions.end(), std::back_inserter(persistent),
               [](const ChromeRegion& region) { return region.Persistent; });
  return persistent;
}

// Tests the region's own rectangle and not its clip, because hovering is decided by the former.
// The right and bottom edges are outside, so regions that merely touch do not both match.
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
  // Cairo wants a width and height, hence the subtractions. After a failed union the caller learns
  // of it through cairo_region_status, so apply checks that before using the region.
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

void ChromeClip::setRegions(std::vector<ChromeRegion> regions) {
  // The comparison has to come before the new list replaces the old one.
  if (persistentRegions(regions_) != persistentRegions(regions)) {
    menuDismissal_.reset();  // a different set of pop-ups is open
  }
  // The container's shape stays as it is until apply runs. Identifiers left in hovered_ from the
  // old list do no harm there, since apply only looks up those of current regions.
  regions_ = std::move(regions);
}

bool ChromeClip::hasPersistentRegion() const {
  return std::any_of(regions_.begin(), regions_.end(),
                     [](const ChromeRegion& region) { return region.Persistent; });
}

// Overlapping regions are all reported, in list order.
std::vector<std::string> ChromeClip::regionsAt(double x, double y) const {
  std::vector<std::string> found;
  for (const ChromeRegion& region : regions_) {
    if (ownRectContains(region, x, y)) {
      found.push_back(region.ID);
    }
  }
  return found;
}

// Returns whether anything changed, so a caller can skip work when the pointer stays within the
// same regions. The order of the identifiers counts, which works with regionsAt because it follows
// the list order.
bool ChromeClip::setHovered(const std::vector<std::string>& hovered) {
  if (hovered == hovered_) {
    return false;
  }
  hovered_ = hovered;
  return true;
}

bool ChromeClip::setCtrlHeld(bool held) {
  if (held == ctrlHeld_) {
    return false;
  }
  ctrlHeld_ = held;
  return true;
}

void ChromeClip::startPolling(GSourceFunc tick, gpointer data) {
  // GLib source identifiers are greater than zero, so 0 means no timer is running. A second start
  // is ignored and keeps the first callback and data.
  if (poll_ == 0) {
    poll_ = g_timeout_add(kPollMilliseconds, tick, data);
  }
}

// The timer has to end through this method: a callback that removed itself by its return value
// would leave a stale identifier in poll_, and startPolling would then do nothing. The data given
// to startPolling must stay valid until this call.
void ChromeClip::stopPolling() {
  if (poll_ != 0) {
    g_source_remove(poll_);
    poll_ = 0;
  }
}

// Rebuilds the shape from scratch out of the current regions and hover state. An error returns
// before the widget is touched, so the previous shape and clipped_ still agree.
Status ChromeClip::apply(GtkWidget* container, const Bounds& bounds, bool visible) {
  if (!container) {
    return {};
  }
  // Logical pixels are GTK's unit for placement, shapes and pointer positions alike, and they
  // equal the front end's CSS pixels; GDK scales shapes to device pixels itself.
  constexpr double scale = 1;
  std::vector<ChromeMask> masks;
  if (visible) {
    for (const ChromeRegion& region : regions_) {
      const bool hovered = std::find(hovered_.begin(), hovered_.end(), region.ID) != hovered_.end();
      if (region.Persistent || region.Overlay || hovered) {
        // A region that does not overlap the content yields no mask and is skipped.
        if (auto mask = chromeClipMask(bounds, region, scale)) {
          masks.push_back(*mask);
        }
      }
    }
  }
  // With nothing to cut, or a hidden container, a null region removes the shape. clipped_ spares
  // GTK the call when no shape is set.
  if (masks.empty()) {
    if (clipped_) {
      gtk_widget_shape_combine_region(container, nullptr);
      clipped_ = false;
    }
    return {};
  }
  // The shape begins as the whole content at 0, 0, because the masks are relative to the content's
  // corner. Negative sizes are raised to zero.
  const cairo_rectangle_int_t content{0, 0, toPixels(std::max(0.0, bounds.Width * scale)),
                                      toPixels(std::max(0.0, bounds.Height * scale))};
  RegionPtr shape(cairo_region_create_rectangle(&content));
  if (cairo_status_t status = cairo_region_status(shape.get()); status != CAIRO_STATUS_SUCCESS) {
    return cairoError("create browser region: %w", status);
  }
  for (const ChromeMask& mask : masks) {
    RegionPtr cut = maskRegion(mask);
    if (cairo_status_t status = cairo_region_status(cut.get()); status != CAIRO_STATUS_SUCCESS) {
      return cairoError("create browser chrome region: %w", status);
    }
    // Rounded masks can reach past the content; subtracting removes just the overlapping part.
    if (cairo_status_t status = cairo_region_subtract(shape.get(), cut.get());
        status != CAIRO_STATUS_SUCCESS) {
      return cairoError("clip browser chrome region: %w", status);
    }
  }
  // GTK keeps its own copy and applies it again whenever the container's window is made.
  gtk_widget_shape_combine_region(container, shape.get());
  clipped_ = true;
  return {};
}

}  // namespace pembrel::browser::gtk
