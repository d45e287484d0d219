#include "browser/menu_dismissal.h"

#include <gtest/gtest.h>

namespace pembrel::browser {
namespace {

TEST(MenuDismissal, AnOutsideClickDismissesOncePerSetOfPopups) {
  MenuDismissal dismissal;
  dismissal.noteClick(/*belongsToShell=*/true, /*popupsOpen=*/true);
  EXPECT_FALSE(dismissal.takeDismissal());
  dismissal.noteClick(false, true);
  EXPECT_TRUE(dismissal.takeDismissal());
  dismissal.noteClick(false, true);
  EXPECT_FALSE(dismissal.takeDismissal());
  EXPECT_FALSE(dismissal.armed(true));
  dismissal.reset();  // another menu opened
  EXPECT_TRUE(dismissal.armed(true));
  dismissal.noteClick(false, true);
  EXPECT_TRUE(dismissal.takeDismissal());
}

TEST(MenuDismissal, ClicksWithoutPopupsAreIgnored) {
  MenuDismissal dismissal;
  dismissal.noteClick(false, /*popupsOpen=*/false);
  EXPECT_FALSE(dismissal.takeDismissal());
}

TEST(MenuDismissal, LosingTheForegroundDismissesOnlyAfterHavingIt) {
  MenuDismissal never;
  never.trackActivation(/*foreground=*/false, true);
  EXPECT_FALSE(never.takeDismissal());

  MenuDismissal had;
  had.trackActivation(true, true);
  EXPECT_FALSE(had.takeDismissal());
  had.trackActivation(false, true);
  EXPECT_TRUE(had.takeDismissal());
  had.trackActivation(true, true);
  had.trackActivation(false, true);
  EXPECT_FALSE(had.takeDismissal());
}

TEST(MenuClickBelongsToShell, PagesOutsideTheCutOutsDoNot) {
  const Bounds content{0, 40, 800, 560};
  ChromeRegion region;
  region.ID = "menu";
  region.X = 100;
  region.Y = 100;
  region.Width = 50;
  region.Height = 20;
  region.ClipRadius = 9;
  const std::vector<ChromeRegion> menu{region};
  struct Case {
    bool visible;
    double x;
    double y;
    bool belongs;
  };
  const Case cases[] = {
      {true, 400, 300, false},      // a page
      {true, 400, 20, true},        // the front end's title bar, above the content
      {true, 0, 40, false},         // top-left edge of the content is the page's
      {true, 800, 300, true},       // right edge is outside the content
      {true, 105, 110, true},       // inside the menu's cut-out
      {true, 100.5, 100.5, false},  // its rounded-off corner shows the page
      {false, 400, 300, true},      // hidden content: everything is the front end's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menuClickBelongsToShell(c.visible, content, menu, c.x, c.y), c.belongs)
        << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace pembrel::browser
