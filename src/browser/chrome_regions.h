#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "browser/bounds.h"

namespace pembrel::browser {

// Limits of one list of chrome regions.
inline constexpr size_t kMaxChromeRegions = 16;
inline constexpr size_t kMaxChromeRegionIDBytes = 64;
inline constexpr double kMaxChromeCoordinate = 1'000'000;

// Refuses a list that no front end of ours sends (too many regions, duplicate or oversized
// identifiers, empty or absurd rectangles) before it reaches any host. An empty list is valid.
Status ValidateChromeRegions(const std::vector<ChromeRegion>& regions);

// A rectangle in physical pixels relative to the top-left corner of the page container.
struct ChromePixels {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const ChromePixels&, const ChromePixels&) = default;
};

// A cut-out in physical pixels with its corner diameter (0 for square corners).
struct ChromeMask {
  ChromePixels rect;
  std::int32_t diameter = 0;

  friend bool operator==(const ChromeMask&, const ChromeMask&) = default;
};

// Device-independent pixels to physical pixels: half away from zero, as everywhere in the host.
std::int32_t toPixels(double dips);

// The region's cut-out in the container's pixels, widened outward to whole pixels and clamped
// to the content; nothing when it does not overlap the content.
std::optional<ChromePixels> chromeClip(const Bounds& content, const ChromeRegion& region,
                                       double scale);

// The mask to subtract from the container for a region. A rounded mask is not clamped, so that
// its corners stay round where the region reaches past the content's edge.
std::optional<ChromeMask> chromeClipMask(const Bounds& content, const ChromeRegion& region,
                                         double scale);

// Whether a point in device-independent window coordinates lies in any region's rounded
// cut-out (left and top edges inside, right and bottom edges outside).
bool chromeContains(const std::vector<ChromeRegion>& regions, double x, double y);

}  // namespace pembrel::browser
