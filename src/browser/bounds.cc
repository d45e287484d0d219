/*
 * Defines the JSON form of Bounds and ChromeRegion through one member table for each type.
 * Encoding and decoding walk the same table, so a member added to it takes effect in both
 * directions and the key names cannot drift apart.
 */
#include "browser/bounds.h"

#include "base/json_members.h"

namespace pembrel::browser {

namespace {

constexpr auto kBoundsMembers = std::tuple{
    jsonMember("x", &Bounds::X),
    jsonMember("y", &Bounds::Y),
    jsonMember("width", &Bounds::Width),
    jsonMember("height", &Bounds::Height),
};

// Members marked unlessEmpty are optional in the output. A field of ChromeRegion that is missing
// here would be lost on the way through JSON.
constexpr auto kChromeRegionMembers = std::tuple{
    jsonMember("id", &ChromeRegion::ID),
    jsonMember("x", &ChromeRegion::X),
    jsonMember("y", &ChromeRegion::Y),
    jsonMember("width", &ChromeRegion::Width),
    jsonMember("height", &ChromeRegion::Height),
    jsonMember("clip", &ChromeRegion::Clip, Presence::unlessEmpty),
    jsonMember("clipRadius", &ChromeRegion::ClipRadius, Presence::unlessEmpty),
    jsonMember("persistent", &ChromeRegion::Persistent, Presence::unlessEmpty),
    jsonMember("overlay", &ChromeRegion::Overlay, Presence::unlessEmpty),
};

}  // namespace

// The clip replaces the whole rectangle and is in window coordinates too, not relative to X and Y.
// ClipRadius is not reflected in the result.
Bounds ChromeRegion::cutOut() const {
  return Clip.value_or(Bounds{X, Y, Width, Height});
}

Json toJson(const Bounds& bounds) {
  return encodeMembers(bounds, kBoundsMembers);
}

Json toJson(const ChromeRegion& region) {
  return encodeMembers(region, kChromeRegionMembers);
}

Status decodeJson(const Json& value, Bounds& bounds) {
  return decodeMembers(value, bounds, kBoundsMembers);
}

Status decodeJson(const Json& value, ChromeRegion& region) {
  return decodeMembers(value, region, kChromeRegionMembers);
}

}  // namespace pembrel::browser
