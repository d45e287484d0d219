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
  decodeJson(json, decoded);
  EXPECT_EQ(decoded, event);
}

TEST(ChromeRegionJson, OptionalMembersAreLeftOutAndReadBack) {
  ChromeRegion hover{"drag", 1, 2, 3, 4, std::nullopt, 0, false, false};
  EXPECT_EQ(dumpJson(toJson(hover)), R"({"id":"drag","x":1.0,"y":2.0,"width":3.0,"height":4.0})");
  ChromeRegion popup{"popup", 1, 2, 3, 4, Bounds{5, 6, 7, 8}, 9, true, true};
  ChromeRegion decoded;
  decodeJson(toJson(popup), decoded);
  EXPECT_EQ(decoded, popup);
  EXPECT_THROW(decodeJson(Json::parse(R"({"x": "left"})"), decoded), JsonTypeError);
}

}  // namespace
}  // namespace pembrel::browser
