/*
 * Checks lists of chrome regions and turns their cut-outs into container pixels.
 * ValidateChromeRegions vets a list as a whole, while chromeClip and chromeClipMask convert one
 * region through pixelEdges, which does the scaling and rounding. chromeContains answers point
 * queries directly in unscaled window coordinates. The functions keep no state between calls.
 */
#include "browser/chrome_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace pembrel::browser {

namespace {

bool finiteWithin(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxChromeCoordinate;
}

bool allFiniteWithin(const Bounds& bounds) {
  return finiteWithin(bounds.X) && finiteWithin(bounds.Y) && finiteWithin(bounds.Width) &&
         finiteWithin(bounds.Height);
}

// Saturates instead of overflowing: content bounds are not range-checked by the host.
std::int32_t saturate(double value) {
  // std::clamp would hand a NaN through, and converting that to an integer is undefined.
  if (std::isnan(value)) {
    return 0;
  }
  // A double holds both 32-bit limits exactly, so the clamped value always fits the cast.
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, low, high));
}

// The cut-out's edges in container pixels before clamping, and the content's size in pixels.
struct PixelEdges {
  ChromePixels edges;
  std::int32_t width;
  std::int32_t height;
};

// The origin is rounded to a whole pixel, while the cut's near edges round down and its far edges
// round up, so no partly covered pixel is missed. With scale 1.5, content at X 10 and a cut from
// 11 to 15, the origin is 15 and the edges are 16 - 15 = 1 and 23 - 15 = 8.
PixelEdges pixelEdges(const Bounds& content, const Bounds& cut, double scale) {
  const double originX = toPixels(content.X * scale);
  const double originY = toPixels(content.Y * scale);
  return PixelEdges{ChromePixels{saturate(std::floor(cut.X * scale) - originX),
                                 saturate(std::floor(cut.Y * scale) - originY),
                                 saturate(std::ceil((cut.X + cut.Width) * scale) - originX),
                                 saturate(std::ceil((cut.Y + cut.Height) * scale) - originY)},
                    std::max(0, toPixels(content.Width * scale)),
                    std::max(0, toPixels(content.Height * scale))};
}

}  // namespace

// The first violation found decides the message. Exactly 16 regions and identifiers of exactly 64
// bytes still pass.
Status ValidateChromeRegions(const std::vector<ChromeRegion>& regions) {
  if (regions.size() > kMaxChromeRegions) {
    return Error("too many browser chrome regions");
  }
  std::set<std::string> seen;
  for (const ChromeRegion& region : regions) {
    // insert reports false for an identifier already seen, which catches duplicates. A NaN size
    // passes these comparisons and is refused by the coordinate check below.
    if (region.ID.empty() || region.ID.size() > kMaxChromeRegionIDBytes ||
        !seen.insert(region.ID).second || region.Width <= 0 || region.Height <= 0) {
      return Error("invalid browser chrome region");
    }
    if (!std::isfinite(region.ClipRadius) || region.ClipRadius < 0 ||
        region.ClipRadius > kMaxChromeCoordinate) {
      return Error("invalid browser chrome clip radius");
    }
    if (!allFiniteWithin(Bounds{region.X, region.Y, region.Width, region.Height})) {
      return Error("invalid browser chrome coordinates");
    }
    if (region.Clip) {
      if (region.Clip->Width <= 0 || region.Clip->Height <= 0) {
        return Error("invalid browser chrome clip");
      }
      if (!allFiniteWithin(*region.Clip)) {
        return Error("invalid browser chrome clip coordinates");
      }
    }
  }
  return {};
}

// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t toPixels(double dips) {
  return saturate(std::round(dips));
}

std::optional<ChromePixels> chromeClip(const Bounds& content, const ChromeRegion& region,
                                       double scale) {
  const PixelEdges raw = pixelEdges(content, region.cutOut(), scale);
  const ChromePixels clamped{
      std::clamp(raw.edges.left, 0, raw.width), std::clamp(raw.edges.top, 0, raw.height),
      std::clamp(raw.edges.right, 0, raw.width), std::clamp(raw.edges.bottom, 0, raw.height)};
  // A cut outside the content collapses onto an edge when clamped: with content 100 pixels wide, a
  // cut from 120 to 150 becomes 100 to 100 and is dropped.
  if (clamped.left >= clamped.right || clamped.top >= clamped.bottom) {
    return std::nullopt;
  }
  return clamped;
}

std::optional<ChromeMask> chromeClipMask(const Bounds& content, const ChromeRegion& region,
                                         double scale) {
  // The clamped clip serves as the overlap test for rounded masks too, although only square ones
  // return it.
  const std::optional<ChromePixels> clip = chromeClip(content, region, scale);
  if (!clip) {
    return std::nullopt;
  }
  if (region.ClipRadius == 0) {
    return ChromeMask{*clip, 0};
  }
  const Bounds cut = region.cutOut();
  // The radius is at most half the shorter side. A 40 by 20 cut with ClipRadius 30 gets radius 10,
  // which at scale 1.5 is a diameter of 30 pixels.
  const double radius = std::min({region.ClipRadius, cut.Width / 2, cut.Height / 2});
  return ChromeMask{pixelEdges(content, cut, scale).edges, toPixels(2 * radius * scale)};
}

// Persistent, Overlay and hover play no part here, so every region in the list counts as cut out;
// the caller chooses which ones to pass.
bool chromeContains(const std::vector<ChromeRegion>& regions, double x, double y) {
  for (const ChromeRegion& region : regions) {
    const Bounds cut = region.cutOut();
    if (!(cut.X <= x && x < cut.X + cut.Width && cut.Y <= y && y < cut.Y + cut.Height)) {
      continue;
    }
    const double radius = std::min({region.ClipRadius, cut.Width / 2, cut.Height / 2});
    // The offset is measured to the nearest point of the rectangle shrunk by the radius, so it
    // only exceeds the radius in the corners. For a 40 by 20 cut at the origin with radius 10, the
    // point (1, 1) is 9 away on both axes; 162 is more than 100, so it lies outside.
    const double dx = x - std::clamp(x, cut.X + radius, cut.X + cut.Width - radius);
    const double dy = y - std::clamp(y, cut.Y + radius, cut.Y + cut.Height - radius);
    if (radius * radius >= dx * dx + dy * dy) {
      return true;
    }
  }
  return false;
}

}  // namespace pembrel::browser
