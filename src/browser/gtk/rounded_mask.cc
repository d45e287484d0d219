/*
 * Cuts a rounded rectangle into horizontal bands, ordered top to bottom and never overlapping.
 * Each corner row is measured at its pixel centre and narrowed equally on both sides; rows between
 * the corners need no narrowing and share one band. An empty rectangle yields no bands.
 */
#include "browser/gtk/rounded_mask.h"

#include <algorithm>
#include <cmath>

namespace pembrel::browser::gtk {

namespace {

// How far the rounded edge lies inside the straight one at `distance` pixels from the corner's
// centre row, rounded to the first whole pixel whose centre is inside.
std::int32_t cornerInset(double radius, double distance) {
  if (distance <= 0) {
    return 0;
  }
  const double inside = radius - std::sqrt(std::max(0.0, radius * radius - distance * distance));
  // With radius 4 and distance 3.5, inside is about 2.06, so the inset is 2.
  return static_cast<std::int32_t>(std::ceil(inside - 0.5));
}

}  // namespace

std::vector<ChromePixels> roundedMaskBands(const ChromeMask& mask) {
  const ChromePixels& rect = mask.rect;
  if (rect.left >= rect.right || rect.top >= rect.bottom) {
    return {};
  }
  // Capping at half of the shorter side keeps opposite corners from overlapping.
  const double radius = std::min(
      {mask.diameter / 2.0, (rect.right - rect.left) / 2.0, (rect.bottom - rect.top) / 2.0});
  if (radius <= 0) {
    return {rect};
  }
  const auto cornerRows = static_cast<std::int32_t>(std::ceil(radius));
  std::vector<ChromePixels> bands;
  auto addRow = [&](std::int32_t y, double distance) {
    const std::int32_t inset = cornerInset(radius, distance);
    if (rect.left + inset < rect.right - inset) {
      bands.push_back({rect.left + inset, y, rect.right - inset, y + 1});
    }
  };
  const std::int32_t middleTop = std::min(rect.top + cornerRows, rect.bottom);
  // For height 5 and radius 2.5, cornerRows is 3; the max stops the shared middle row from being
  // emitted twice.
  const std::int32_t middleBottom = std::max(rect.bottom - cornerRows, middleTop);
  for (std::int32_t y = rect.top; y < middleTop; ++y) {
    addRow(y, rect.top + radius - (y + 0.5));
  }
  if (middleTop < middleBottom) {
    bands.push_back({rect.left, middleTop, rect.right, middleBottom});
  }
  for (std::int32_t y = middleBottom; y < rect.bottom; ++y) {
    addRow(y, (y + 0.5) - (rect.bottom - radius));
  }
  return bands;
}

}  // namespace pembrel::browser::gtk
