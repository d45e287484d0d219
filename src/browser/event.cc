/*
 * Defines the JSON form of Event with one table that both toJson and decodeJson use, so the two
 * directions share key names and order. The type of an event does not change which members are
 * written; only their values do.
 */
#include "browser/event.h"

#include "base/json_members.h"

namespace pembrel::browser {

namespace {

// The table order is the order in the output. Members without unlessEmpty are written even when
// false or empty, so a reader can tell that a flag such as "loading" was switched off.
constexpr auto kEventMembers = std::tuple{
    jsonMember("type", &Event::Type),
    jsonMember("regions", &Event::Regions, Presence::unlessEmpty),
    jsonMember("tabID", &Event::TabID),
    jsonMember("url", &Event::URL, Presence::unlessEmpty),
    jsonMember("title", &Event::Title, Presence::unlessEmpty),
    jsonMember("favicon", &Event::Favicon, Presence::unlessEmpty),
    jsonMember("loading", &Event::Loading),
    jsonMember("audible", &Event::Audible),
    jsonMember("muted", &Event::Muted),
    jsonMember("canGoBack", &Event::CanGoBack),
    jsonMember("canGoForward", &Event::CanGoForward),
    jsonMember("error", &Event::Error, Presence::unlessEmpty),
    jsonMember("text", &Event::Text, Presence::unlessEmpty),
    jsonMember("action", &Event::Action, Presence::unlessEmpty),
    jsonMember("downloadID", &Event::DownloadID, Presence::unlessEmpty),
    jsonMember("path", &Event::Path, Presence::unlessEmpty),
    jsonMember("filename", &Event::Filename, Presence::unlessEmpty),
    jsonMember("received", &Event::Received, Presence::unlessEmpty),
    jsonMember("total", &Event::Total, Presence::unlessEmpty),
    jsonMember("state", &Event::State, Presence::unlessEmpty),
};

}  // namespace

Json toJson(const Event& event) {
  return encodeMembers(event, kEventMembers);
}

// Start from a fresh Event: a zero "received" is left out of the JSON, so decoding over an event
// with Received 500 would keep the 500.
Status decodeJson(const Json& value, Event& event) {
  return decodeMembers(value, event, kEventMembers);
}

}  // namespace pembrel::browser
