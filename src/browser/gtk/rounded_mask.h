#pragma once

#include <vector>

#include "browser/chrome_regions.h"

namespace pembrel::browser::gtk {

// The pixels of a cut-out as rectangles: the mask itself when its corners are square, else one
// band per pixel row where the rounded corners narrow it, with the straight middle as one band.
// A pixel belongs to the cut-out when its centre lies inside the rounded rectangle.
std::vector<ChromePixels> roundedMaskBands(const ChromeMask& mask);

}  // namespace pembrel::browser::gtk
