/*
 * Sends window commands to the controller the way the front end does and checks the fake shell
 * windows they change. Sizing requests give the size of the page, and the controller adds the
 * frame around it, either from the page area last reported or from the layout. The other tests
 * cover window state, which window a command acts on, and quitting with the last window.
 */
#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

class WindowCommands : public Controller {
 protected:
  // Looked up on each call, because tests that run several cases replace root and its window
  // between them.
  fakes::FakeWindow& rootWindow() { return shellWindow(*root); }
};

TEST_F(WindowCommands, WindowSizeFitsThePageAreaToTheRequest) {
  struct Case {
    const char* name;
    bool transparent;
    bool sidebar;
    const char* layout;
    browser::Bounds measured;  // the page area the front end last reported
    shell::Size expected;      // the window's outer size for a page of 1000 x 700
  };
  // The sidebar layout adds 8 + 272 to the width and 8 + 28 to the height. A measurement replaces
  // such sums: a page of 912.4 x 755.5 in a window of 1200 x 800 gives a frame of 288 x 44, which
  // matches rounding the page to 912 x 756 first. A page starting at 300 and 901 wide would end at
  // 1201, one past the window, so it is ignored.
  for (const Case& c : {
           // Without a usable measurement, the frame this layout draws.
           Case{"sidebar layout", false, true, "sidebar", {}, {1000 + 8 + 272, 700 + 8 + 28}},
           Case{"top layout", false, true, "top", {}, {1000 + 16, 700 + 8 + 52}},
           Case{"hidden tabs", false, false, "sidebar", {}, {1000 + 16, 700 + 8 + 28}},
           Case{"transparent border", true, true, "sidebar", {}, {1000 + 272, 700 + 28}},
           // A measurement that fits the window of 1200 x 800 says exactly what the frame is.
           Case{
               "measured", false, true, "sidebar", {280, 36, 912.4, 755.5}, {1000 + 288, 700 + 44}},
           Case{"measured at the edge", false, true, "sidebar", {0, 0, 1200, 800}, {1000, 700}},
           // Measurements that cannot be right are not used.
           Case{"beyond the window", false, true, "top", {300, 0, 901, 700}, {1016, 760}},
           Case{"negative", false, true, "top", {-1, 0, 100, 100}, {1016, 760}},
           Case{"empty", false, true, "top", {0, 0, 0, 100}, {1016, 760}},
       }) {
    SCOPED_TRACE(c.name);
    model::State state = withTabs({savedTab("https://a.test/")});
    state.Settings.TransparentBorder = c.transparent;
    state.Settings.SidebarVisible = c.sidebar;
    state.Settings.TabLayout = c.layout;
    state.Settings.WindowWidth = 1200;
    state.Settings.WindowHeight = 800;
    launch(std::move(state));
    // Written directly in place of a report from the front end, and after launch because root does
    // not exist earlier.
    root->pageArea().bounds = c.measured;

    ASSERT_TRUE(command("window-size", "", R"({"width": 1000, "height": 700})"));
    EXPECT_EQ(rootWindow().outer, c.expected);
    root.reset();
  }
}

TEST_F(WindowCommands, WindowSizeRefusesWhatIsNotASizeOfAtLeast200) {
  launch(withTabs({savedTab("https://a.test/")}));
  const shell::Size before = rootWindow().outer;
  // Covers text that is not JSON, wrong types, missing fields, fractions and numbers too large to
  // hold. The last one, 2147483647, still fits a 32-bit int, but would not once a frame is added.
  for (const char* json : {
           "",
           "big",
           "[]",
           "{}",
           R"({"width": 199, "height": 700})",
           R"({"width": 700, "height": 199})",
           R"({"width": 700.5, "height": 700})",
           R"({"width": "700", "height": 700})",
           R"({"width": 1e999, "height": 700})",
           R"({"width": 99999999999999999999, "height": 700})",
           R"({"width": 9223372036854775807, "height": 700})",
           R"({"width": 2147483647, "height": 700})",
       }) {
    SCOPED_TRACE(json);
    Result<std::string> refused = command("window-size", "", json);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Invalid window size");
  }
  EXPECT_EQ(rootWindow().outer, before);
  // The limit is inclusive: exactly 200 is accepted.
  EXPECT_TRUE(command("window-size", "", R"({"width": 200, "height": 200})"));
}

TEST_F(WindowCommands, SiteAppsSizeWithoutTabsAndOpenNoWindows) {
  launch(withTabs({savedTab("https://a.test/")}));
  // Having a manifest makes this window a site app, which draws no tabs. The frame is therefore 16
  // x 36, as with hidden tabs, although the sidebar setting is on.
  root->manifest = app::AppManifest{};
  root->state.Settings.SidebarVisible = true;
  ASSERT_TRUE(command("window-size", "", R"({"width": 1000, "height": 700})"));
  EXPECT_EQ(rootWindow().outer, (shell::Size{1016, 736}));

  Result<std::string> refused = command("new-window");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Open Pembrel to create a browser window");
  EXPECT_EQ(root->windowList().windows.size(), 1u);
}

TEST_F(WindowCommands, WindowStateCommandsReachTheWindow) {
  launch(withTabs({savedTab("https://a.test/")}));
  ASSERT_TRUE(command("maximize"));
  EXPECT_TRUE(rootWindow().maximised);
  // The same command toggles, so the second one restores the window.
  ASSERT_TRUE(command("maximize"));
  EXPECT_FALSE(rootWindow().maximised);
  ASSERT_TRUE(command("fullscreen"));
  EXPECT_TRUE(rootWindow().fullscreen);
  ASSERT_TRUE(command("minimize"));
  EXPECT_TRUE(rootWindow().minimised);

  const bool sidebar = root->state.Settings.SidebarVisible;
  ASSERT_TRUE(command("new-window"));
  ASSERT_EQ(root->windowList().windows.size(), 2u);
  ASSERT_TRUE(command("toggle-sidebar"));
  EXPECT_EQ(root->state.Settings.SidebarVisible, !sidebar);
  // Windows keep their own settings: toggling the sidebar in the first leaves the second as it
  // was.
  EXPECT_EQ(window(1).state.Settings.SidebarVisible, sidebar);

  // Closing the second window from its own front end leaves the first.
  app::App& second = window(1);
  ASSERT_TRUE(commandFrom(second, "close-window"));
  EXPECT_FALSE(shellWindow(second).open);
  EXPECT_EQ(root->windowList().windows.size(), 1u);
  EXPECT_TRUE(rootWindow().open);
}

TEST_F(WindowCommands, ClosingTheLastWindowQuits) {
  launch(withTabs({savedTab("https://a.test/")}));
  ASSERT_TRUE(command("close-window"));
  EXPECT_FALSE(rootWindow().open);
  EXPECT_TRUE(shell.quitting);
  EXPECT_TRUE(fileExists("session.json"));
}

}  // namespace
}  // namespace pembrel::testing
