/*
 * Checks the JSON form of events and chrome regions: written with toJson, read back with
 * decodeJson and compared as whole values. Exact text is compared where members may be left out,
 * since a round trip alone would not show that.
 */
#include "browser/event.h"

#include <gtest/gtest.h>

#include "browser/bounds.h"

namespace pembrel::browser {
namespace {

TEST(EventJson, LeavesOutEmptyMembersButAlwaysWritesTheTabAndFlags) {
  Event event;
  event.Type = "ctrl-down";
  EXPECT_EQ(dumpJson(toJson(event)),
            R"({"type":"ctrl-down","tabID":"","loading":false,"audible":false,"muted":false,)"
            R"("canGoBack":false,"canGoForward":false})");
}

TEST(EventJson, RoundTripsEveryField) {
  // The values follow the declaration order of the fields. Each flag is true and each text is
  // filled, so a member lost in either direction breaks the final comparison.
  Event event{"download",   {"menu", "controls"},
              "tab",        "https://a.test/f.zip",
              "Title",      "data:image/png;base64,AA",
              true,         true,
              true,         true,
              true,         "failed",
              "text",       "find",
              "download-1", "/tmp/f.zip",
              "f.zip",      10,
              -1,           "downloading"};
  const Json json = toJson(event);
  EXPECT_EQ(json["regions"], Json::array({"menu", "controls"}));
  EXPECT_EQ(json["received"], 10);
  EXPECT_EQ(json["total"], -1);
  Event decoded;
  ASSERT_TRUE(decodeJson(json, decoded).ok());
  EXPECT_EQ(decoded, event);
}

TEST(ChromeRegionJson, OptionalMembersAreLeftOutAndReadBack) {
  // The unset optional, the zero and both false flags are left out here, unlike an event's flags,
  // which are written even when false.
  ChromeRegion hover{"drag", 1, 2, 3, 4, std::nullopt, 0, false, false};
  EXPECT_EQ(dumpJson(toJson(hover)), R"({"id":"drag","x":1.0,"y":2.0,"width":3.0,"height":4.0})");
  ChromeRegion popup{"popup", 1, 2, 3, 4, Bounds{5, 6, 7, 8}, 9, true, true};
  ChromeRegion decoded;
  ASSERT_TRUE(decodeJson(toJson(popup), decoded).ok());
  EXPECT_EQ(decoded, popup);
  const Status mistyped = decodeJson(Json::parse(R"({"x": "left"})"), decoded);
  ASSERT_FALSE(mistyped.ok());
  EXPECT_EQ(mistyped.error().message(), "\"x\": expected a number, found a text");
  EXPECT_FALSE(decodeJson(Json(nullptr), decoded).ok()) << "a region is an object";
}

}  // namespace
}  // namespace pembrel::browser
