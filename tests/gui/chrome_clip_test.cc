#include "browser/gtk/chrome_clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pembrel::browser::gtk {
namespace {

ChromeRegion region(std::string id, double x, double y, double width, double height,
                    bool persistent = false) {
  ChromeRegion made;
  made.ID = std::move(id);
  made.X = x;
  made.Y = y;
  made.Width = width;
  made.Height = height;
  made.Persistent = persistent;
  return made;
}

TEST(ChromeClip, ThePointerHoversTheRegionsWhoseOwnRectangleHoldsIt) {
  ChromeClip clip;
  // The menu overlaps the button's lower half.
  clip.setRegions({region("button", 10, 10, 20, 20), region("menu", 10, 20, 100, 50, true)});
  struct Case {
    double x, y;
    std::vector<std::string> hovered;
  };
  const Case cases[] = {
      {10, 10, {"button"}},          // the left and top edges are inside
      {29.9, 19.9, {"button"}},      //
      {30, 15, {}},                  // the right edge is outside
      {15, 20, {"button", "menu"}},  // where they overlap, both, in the front end's order
      {109.9, 69.9, {"menu"}},       //
      {110, 40, {}},                 //
      {50, 70, {}},                  // the bottom edge is outside
      {5, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(clip.regionsAt(c.x, c.y), c.hovered);
  }
}

TEST(ChromeClip, HoverAndCtrlReportOnlyChanges) {
  ChromeClip clip;
  EXPECT_FALSE(clip.setHovered({}));
  EXPECT_TRUE(clip.setHovered({"button"}));
  EXPECT_FALSE(clip.setHovered({"button"}));
  EXPECT_TRUE(clip.setHovered({}));
  EXPECT_FALSE(clip.setCtrlHeld(false));
  EXPECT_TRUE(clip.setCtrlHeld(true));
  EXPECT_FALSE(clip.setCtrlHeld(true));
  EXPECT_TRUE(clip.setCtrlHeld(false));
}

// Open pop-ups are dismissed once; only a different set of pop-ups can be dismissed again.
TEST(ChromeClip, OnlyANewSetOfPopUpsStartsTheMenuDismissalOver) {
  const ChromeRegion menu = region("menu", 0, 0, 100, 100, true);
  struct Case {
    std::string name;
    std::vector<ChromeRegion> next;
    bool dismissedAgain;
  };
  const Case cases[] = {
      {"the same pop-up with a hovered control added",
       {menu, region("tab", 200, 0, 50, 30)},
       false},
      {"the same pop-up moved", {region("menu", 5, 0, 100, 100, true)}, true},
      {"another pop-up", {region("panel", 0, 0, 100, 100, true)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeClip clip;
    clip.setRegions({menu});
    clip.menuDismissal().noteClick(false, clip.hasPersistentRegion());
    ASSERT_TRUE(clip.menuDismissal().takeDismissal());

    clip.setRegions(c.next);
    clip.menuDismissal().noteClick(false, clip.hasPersistentRegion());
    EXPECT_EQ(clip.menuDismissal().takeDismissal(), c.dismissedAgain);
  }
}

}  // namespace
}  // namespace pembrel::browser::gtk
