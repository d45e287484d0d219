/*
 * Converts between a page rectangle and its distances from the four window edges, so the same
 * margins can be applied to a window of another size.
 */
#include "app/page_area.h"

#include <algorithm>
#include <cmath>

namespace pembrel::app {

browser::Bounds boundsWithin(shell::Size size, const model::PageInsets& insets) {
  // An 800 by 600 window with 10 left and right, 80 above and 20 below gives 780 by 500; oversized
  // insets give 0, never a negative size.
  return browser::Bounds{
      static_cast<double>(insets.Left), static_cast<double>(insets.Top),
      static_cast<double>(std::max(0, size.width - insets.Left - insets.Right)),
      static_cast<double>(std::max(0, size.height - insets.Top - insets.Bottom))};
}

std::optional<model::PageInsets> insetsOf(shell::Size size, const browser::Bounds& bounds) {
  const model::PageInsets insets{
      static_cast<int>(std::lround(bounds.X)), static_cast<int>(std::lround(bounds.Y)),
      static_cast<int>(std::lround(size.width - bounds.X - bounds.Width)),
      static_cast<int>(std::lround(size.height - bounds.Y - bounds.Height))};
  // Judged after rounding, so an overshoot of 0.4 still counts as inside.
  const bool inside = size.width > 0 && size.height > 0 && bounds.Width > 0 && bounds.Height > 0 &&
                      std::min({insets.Left, insets.Top, insets.Right, insets.Bottom}) >= 0;
  if (!inside) {
    return std::nullopt;
  }
  return insets;
}

}  // namespace pembrel::app
