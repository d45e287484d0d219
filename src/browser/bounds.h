#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace pembrel::browser {

// A rectangle in device-independent pixels (the front end's CSS pixels), relative to the
// top-left corner of the window's client area.
struct Bounds {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// An area of the front end that must stay above the page views. Persistent regions (open
// pop-ups) and overlays are always cut out of the pages; any other region is a hover region,
// cut out only while the pointer is over its own rectangle.
struct ChromeRegion {
  std::string ID;
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  std::optional<Bounds> Clip;  // the cut-out when it differs from the region's own rectangle
  double ClipRadius = 0;
  bool Persistent = false;
  bool Overlay = false;

  // The rectangle cut out of the pages: `Clip` when present, else the region's own rectangle.
  Bounds cutOut() const;

  friend bool operator==(const ChromeRegion&, const ChromeRegion&) = default;
};

Json toJson(const Bounds& bounds);
Json toJson(const ChromeRegion& region);
// Decoding reads an object over the current values and refuses a mistyped member.
Status decodeJson(const Json& value, Bounds& bounds);
Status decodeJson(const Json& value, ChromeRegion& region);

}  // namespace pembrel::browser
