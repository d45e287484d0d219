#include "browser/bounds.h"

namespace pembrel::browser {

Bounds ChromeRegion::cutOut() const {
  return Clip.value_or(Bounds{X, Y, Width, Height});
}

Json toJson(const Bounds& bounds) {
  return Json{{"x", bounds.X}, {"y", bounds.Y}, {"width", bounds.Width}, {"height", bounds.Height}};
}

Json toJson(const ChromeRegion& region) {
  Json json{{"id", region.ID},
            {"x", region.X},
            {"y", region.Y},
            {"width", region.Width},
            {"height", region.Height}};
  if (region.Clip) {
    json["clip"] = toJson(*region.Clip);
  }
  if (region.ClipRadius != 0) {
    json["clipRadius"] = region.ClipRadius;
  }
  if (region.Persistent) {
    json["persistent"] = true;
  }
  if (region.Overlay) {
    json["overlay"] = true;
  }
  return json;
}

void decodeJson(const Json& value, Bounds& bounds) {
  if (!value.is_object()) {
    throwJsonTypeError("an object", value);
  }
  readMember(value, "x", bounds.X);
  readMember(value, "y", bounds.Y);
  readMember(value, "width", bounds.Width);
  readMember(value, "height", bounds.Height);
}

void decodeJson(const Json& value, ChromeRegion& region) {
  if (!value.is_object()) {
    throwJsonTypeError("an object", value);
  }
  readMember(value, "id", region.ID);
  readMember(value, "x", region.X);
  readMember(value, "y", region.Y);
  readMember(value, "width", region.Width);
  readMember(value, "height", region.Height);
  readMember(value, "clip", region.Clip);
  readMember(value, "clipRadius", region.ClipRadius);
  readMember(value, "persistent", region.Persistent);
  readMember(value, "overlay", region.Overlay);
}

}  // namespace pembrel::browser
