/*
 * Checks the regions of browser chrome that lie over the page: which lists are accepted, which
 * pixels they cut out of the content, and which points they cover. Regions and content share one
 * coordinate system, while the resulting pixels count from the content's corner and are scaled. A
 * region's Clip, when present, stands in for its own rectangle in both the cutting and the hit
 * test. The clip is bounded by the content, but a rounded mask may reach past it.
 */
#include "browser/chrome_regions.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace pembrel::browser {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A plain region: no clip, square corners and both flags off, so a test sets only what it is
// about.
ChromeRegion region(std::string id, double x, double y, double width, double height) {
  return ChromeRegion{std::move(id), x, y, width, height, std::nullopt, 0, false, false};
}

TEST(ValidateChromeRegions, RefusesListsNoFrontEndSends) {
  // Starts from a valid region and changes one property, so the message can be put down to that
  // property alone.
  const auto withRegion = [](auto change) {
    ChromeRegion one = region("menu", 10, 10, 100, 50);
    change(one);
    return std::vector<ChromeRegion>{one};
  };
  // Builds the longest list that is accepted; one more region below goes over the limit.
  std::vector<ChromeRegion> sixteen;
  for (int i = 0; i < 16; ++i) {
    sixteen.push_back(region("r" + std::to_string(i), 0, 0, 1, 1));
  }
  std::vector<ChromeRegion> seventeen = sixteen;
  seventeen.push_back(region("r16", 0, 0, 1, 1));

  struct Case {
    const char* name;
    std::vector<ChromeRegion> regions;
    const char* message;  // nullptr: accepted
  };
  // The limits are inclusive: minus a million passes and 1,000,001 does not. A NaN width gets the
  // coordinates message and not the one for a bad size, so the range check has to come before the
  // size check, and it has to catch NaN, which compares false with everything.
  const std::vector<Case> cases = {
      {"empty list", {}, nullptr},
      {"sixteen regions", sixteen, nullptr},
      {"seventeen regions", seventeen, "too many browser chrome regions"},
      {"empty identifier", withRegion([](ChromeRegion& r) { r.ID = ""; }),
       "invalid browser chrome region"},
      {"64-byte identifier", withRegion([](ChromeRegion& r) { r.ID = std::string(64, 'a'); }),
       nullptr},
      {"65-byte identifier", withRegion([](ChromeRegion& r) { r.ID = std::string(65, 'a'); }),
       "invalid browser chrome region"},
      {"duplicate identifier",
       {region("a", 0, 0, 1, 1), region("a", 5, 5, 1, 1)},
       "invalid browser chrome region"},
      {"zero width", withRegion([](ChromeRegion& r) { r.Width = 0; }),
       "invalid browser chrome region"},
      {"negative height", withRegion([](ChromeRegion& r) { r.Height = -3; }),
       "invalid browser chrome region"},
      {"negative radius", withRegion([](ChromeRegion& r) { r.ClipRadius = -1; }),
       "invalid browser chrome clip radius"},
      {"NaN radius", withRegion([](ChromeRegion& r) { r.ClipRadius = kNaN; }),
       "invalid browser chrome clip radius"},
      {"huge radius", withRegion([](ChromeRegion& r) { r.ClipRadius = 1'000'001; }),
       "invalid browser chrome clip radius"},
      {"x beyond a million", withRegion([](ChromeRegion& r) { r.X = 1'000'001; }),
       "invalid browser chrome coordinates"},
      {"x of minus a million", withRegion([](ChromeRegion& r) { r.X = -1'000'000; }), nullptr},
      {"infinite y", withRegion([](ChromeRegion& r) { r.Y = -kInfinity; }),
       "invalid browser chrome coordinates"},
      {"NaN width", withRegion([](ChromeRegion& r) { r.Width = kNaN; }),
       "invalid browser chrome coordinates"},
      {"clip of height 0", withRegion([](ChromeRegion& r) {
         r.Clip = Bounds{0, 0, 10, 0};
       }),
       "invalid browser chrome clip"},
      {"clip beyond a million", withRegion([](ChromeRegion& r) {
         r.Clip = Bounds{2e6, 0, 10, 10};
       }),
       "invalid browser chrome clip coordinates"},
      {"NaN clip width", withRegion([](ChromeRegion& r) {
         r.Clip = Bounds{0, 0, kNaN, 10};
       }),
       "invalid browser chrome clip coordinates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status valid = ValidateChromeRegions(c.regions);
    if (c.message) {
      ASSERT_FALSE(valid);
      EXPECT_EQ(valid.error().message(), c.message);
    } else {
      EXPECT_TRUE(valid);
    }
  }
}

TEST(ChromeClip, CutOutsInPhysicalPixels) {
  // The content starts 40 down, so 40 is taken off each y before scaling. A region that ends at
  // 40, like the title below, leaves nothing to cut.
  const Bounds content{0, 40, 800, 560};
  struct Case {
    const char* name;
    ChromeRegion region;
    double scale;
    std::optional<ChromePixels> clip;
    std::optional<ChromeMask> mask;
  };
  // At 125% the left edge is 600 * 1.25 = 750 and the top is (30 - 40) * 1.25 = -12.5, which
  // becomes -13. The clip stops at 0, but the rounded mask keeps -13 so that its upper corners
  // curve above the content and not inside it. The mask's last number is the corner's diameter: 2
  // * 9 * 1.25 = 22.5, so 23.
  ChromeRegion popup = region("popup", 600, 30, 200, 100);
  popup.Persistent = true;
  popup.ClipRadius = 9;
  ChromeRegion square = popup;
  square.ClipRadius = 0;
  ChromeRegion clipped = region("store", 0, 0, 10, 10);
  // At 150% the right edge is 150.2 * 1.5 = 225.3 and is widened to 226, so that no partly covered
  // pixel is left out. The region's own 10 by 10 plays no part.
  clipped.Clip = Bounds{100, 100, 50.2, 20};
  // With a height of 6 the radius is held to 3, which gives the expected diameter of 6.
  ChromeRegion tinyRadius = region("pill", 100, 100, 50, 6);
  tinyRadius.ClipRadius = 20;  // a radius past half the height rounds the ends fully
  const std::vector<Case> cases = {
      {"rounded pop-up at 125%", popup, 1.25, ChromePixels{750, 0, 1000, 113},
       ChromeMask{{750, -13, 1000, 113}, 23}},
      {"square pop-up is clamped", square, 1.25, ChromePixels{750, 0, 1000, 113},
       ChromeMask{{750, 0, 1000, 113}, 0}},
      {"outside the content", region("title", 0, 0, 800, 40), 1.0, std::nullopt, std::nullopt},
      {"clip widened outward", clipped, 1.5, ChromePixels{150, 90, 226, 120},
       ChromeMask{{150, 90, 226, 120}, 0}},
      {"radius limited to half the height", tinyRadius, 1.0, ChromePixels{100, 60, 150, 66},
       ChromeMask{{100, 60, 150, 66}, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chromeClip(content, c.region, c.scale), c.clip);
    EXPECT_EQ(chromeClipMask(content, c.region, c.scale), c.mask);
  }
}

TEST(ChromeClip, PixelsRoundHalfAwayFromZeroAndSaturate) {
  EXPECT_EQ(toPixels(2.5), 3);
  EXPECT_EQ(toPixels(-2.5), -3);
  // Converting such a double straight to an integer is undefined in C++, so values out of range
  // have to stop at the limit and NaN has to become 0.
  EXPECT_EQ(toPixels(1e300), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(toPixels(kNaN), 0);
  // A content rectangle of no size has nothing to cut.
  EXPECT_EQ(chromeClip(Bounds{0, 0, 0, 0}, region("a", 0, 0, 10, 10), 1), std::nullopt);
}

TEST(ChromeContains, RoundedCornersAreOutside) {
  ChromeRegion rounded = region("menu", 100, 100, 50, 20);
  rounded.ClipRadius = 9;
  ChromeRegion clipped = region("store", 0, 0, 10, 10);
  clipped.Clip = Bounds{300, 300, 10, 10};
  const std::vector<ChromeRegion> regions = {rounded, clipped};
  struct Case {
    double x, y;
    bool inside;
  };
  // The corner circle's centre is at (109, 109). The point (100.5, 100.5) is about 12 away, more
  // than the radius of 9, so it is outside; (109, 100) is exactly 9 away and counts as inside.
  // Left and top edges belong to a region, right and bottom edges do not: 149.9 is in and 150 is
  // out. The point (5, 5) lies in the second region's own rectangle but not in its clip.
  for (const Case& c : {Case{100.5, 100.5, false}, Case{105, 110, true}, Case{109, 100, true},
                        Case{150, 110, false}, Case{149.9, 110, true}, Case{125, 120, false},
                        Case{5, 5, false}, Case{300, 300, true}, Case{310, 305, false}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(chromeContains(regions, c.x, c.y), c.inside);
  }
}

}  // namespace
}  // namespace pembrel::browser
