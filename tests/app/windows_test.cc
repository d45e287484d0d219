/*
 * Checks how a root window and the windows opened from it share tabs, settings, history and links,
 * and how each window keeps its own size and active tab. A test launches the root from a prepared
 * state, may open further windows, and calls frontEndReady with a window's index, 0 being the
 * root; that window's host exists only after this call. Fakes for the shell and the hosts record
 * calls, visibility and bounds, so the expectations can compare a controller's state with what was
 * published and what its host was told to do. Times pass only when a test advances or runs the
 * fake shell.
 */
#include <gmock/gmock.h>

#include "browser/chrome_regions.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class Windows : public Controller {
 protected:
  // Built once per fixture object, so its ID is fixed for the whole test. Copies handed to launch
  // keep that ID, which is how the checks find the pin in either window.
  model::Tab pin = [] {
    model::Tab tab = savedTab("https://pinned.test/");
    tab.Pinned = true;
    return tab;
  }();

  // The root window with a pinned tab and a loaded tab, and a second window, both started.
  app::App& twoWindows() {
    // The index 1 makes the unpinned tab the active one.
    launch(withTabs({pin, savedTab("https://root.test/")}, 1));
    app::App& second = root->newWindow(std::nullopt);
    frontEndReady(1);
    return second;
  }
};

TEST_F(Windows, ANewWindowShowsThePinnedTabsAndOneBlankActiveTab) {
  model::State state = withTabs({pin, savedTab("https://root.test/")}, 1);
  // Maximised and with one visit, so the test can tell what a new window takes over: the history
  // is shared, the maximised flag is not.
  state.Settings.WindowMaximized = true;
  state.History.push_back(
      model::Visit{model::ID(), "https://visited.test/", "Visited", Time::now()});
  launch(std::move(state));

  app::App& second = root->newWindow(std::nullopt);
  frontEndReady(1);

  const model::State shown = published(second);
  ASSERT_EQ(shown.Tabs.size(), 2u);
  EXPECT_EQ(shown.Tabs[0].ID, pin.ID);
  // A pin is listed in each window but starts without a view there; it gets one when that window
  // activates it.
  EXPECT_TRUE(shown.Tabs[0].Unloaded);
  EXPECT_EQ(shown.Tabs[1].URL, "");
  EXPECT_EQ(shown.ActiveID, shown.Tabs[1].ID);
  EXPECT_FALSE(shown.Settings.WindowMaximized);
  EXPECT_EQ(shown.History, root->state.History);
  EXPECT_FALSE(shellWindow(second).options.maximised);
  EXPECT_THAT(shellWindow(second).options.name, ::testing::StartsWith("Pembrel-"));
  EXPECT_EQ(root->windowList().windows.size(), 2u);
  EXPECT_EQ(second.windowList().root, root.get());
}

TEST_F(Windows, ASavedWindowSizeIsUsedOnlyWhenItIsAUsableSize) {
  launch(withTabs({savedTab("https://root.test/")}));
  // A copy, so a later change to the root's settings could not make the comparison below pass by
  // itself.
  const model::Settings source = root->state.Settings;
  // The fields are the tabs, the active tab's ID, width, height and the maximised flag. 500 by 300
  // is refused as too small and the root's size is kept, while 1200 by 900 is taken as it stands.
  model::WindowSession small{{savedTab("https://small.test/")}, "", 500, 300, false};
  model::WindowSession large{{savedTab("https://large.test/")}, "", 1200, 900, true};

  app::App& first = root->newWindow(small);
  app::App& second = root->newWindow(large);

  EXPECT_EQ(first.state.Settings.WindowWidth, source.WindowWidth);
  EXPECT_EQ(first.state.Settings.WindowHeight, source.WindowHeight);
  EXPECT_EQ(shellWindow(second).options.width, 1200);
  EXPECT_EQ(shellWindow(second).options.height, 900);
  EXPECT_TRUE(shellWindow(second).options.maximised);
  // The session's first tab is active when it names none.
  EXPECT_EQ(second.state.ActiveID, large.Tabs[0].ID);
}

TEST_F(Windows, ABoundMethodActsOnTheCallingWindow) {
  app::App& second = twoWindows();

  // The root is only the receiver of the call. The context made by from(second) selects the
  // window, so the address lands in the second window's tab and the root's tab keeps its own.
  shell.callFromWorker([&] { ASSERT_TRUE(root->Navigate(from(second), "https://second.test/")); });

  EXPECT_EQ(second.state.Tabs.back().URL, "https://second.test/");
  EXPECT_EQ(root->state.Tabs.back().URL, "https://root.test/");
  // A call that names no known window acts on the root.
  EXPECT_EQ(&root->target(shell::CallContext{"window-99"}), root.get());
}

TEST_F(Windows, SharedPartsReachTheOtherWindows) {
  app::App& second = twoWindows();
  const size_t publishedBefore = shellWindow(second).count("browser:state");

  // Settings: the other window keeps its own size.
  second.state.Settings.WindowWidth = 1111;
  // This copy carries the root's window size along with the changed theme. The check for 1111
  // below shows that an update passes on the theme and always-on-top but leaves the other window's
  // width alone.
  model::Settings settings = root->state.Settings;
  settings.Theme = "dark";
  settings.AlwaysOnTop = true;
  ASSERT_TRUE(root->UpdateSettings(from(*root), settings));
  EXPECT_EQ(published(second).Settings.Theme, "dark");
  EXPECT_EQ(second.state.Settings.WindowWidth, 1111);
  EXPECT_TRUE(shellWindow(second).alwaysOnTop);
  EXPECT_THAT(hostOf(second).callsOf("SetPermissions").size(), 2u);

  // History and saved links, by the command that changed them.
  root->state.History.push_back(model::Visit{model::ID(), "https://h.test/", "H", Time::now()});
  root->syncShared("delete-history");
  EXPECT_EQ(published(second).History, root->state.History);
  root->state.Saved.push_back(model::SavedLink{model::ID(), "", "S", "https://s.test/", false});
  root->syncShared("save-link");
  EXPECT_EQ(published(second).Saved, root->state.Saved);

  // A change that stays in its window publishes nothing elsewhere.
  const size_t published = shellWindow(second).count("browser:state");
  root->state.Settings.SidebarVisible = !root->state.Settings.SidebarVisible;
  root->syncShared("toggle-sidebar");
  EXPECT_EQ(shellWindow(second).count("browser:state"), published);
  // Proves that the earlier changes did publish; without it the equality above could hold because
  // nothing ever reached the second window.
  EXPECT_GT(published, publishedBefore);
}

TEST_F(Windows, PinningAndUnpinningReachTheOtherWindows) {
  app::App& second = twoWindows();
  // The other window shows the pinned tab, with a view of its own.
  ASSERT_TRUE(second.activate(pin.ID));
  ASSERT_TRUE(hostOf(second).hasTab(pin.ID));

  // The reference points into the tab vector and is not used after Reorder, which may rearrange
  // it. The checks index Tabs afresh.
  model::Tab& newPin = root->state.Tabs[1];
  newPin.Pinned = true;
  ASSERT_TRUE(model::Reorder(root->state, ids(root->state.Tabs)));
  root->syncShared("pin-tab");
  // The second window held the pin and its blank tab. The new pin goes in at index 1, which pushes
  // the blank tab from index 1 to 2.
  EXPECT_THAT(ids(published(second).Tabs),
              ElementsAre(pin.ID, root->state.Tabs[1].ID, second.state.Tabs[2].ID));
  EXPECT_TRUE(second.state.Tabs[1].Unloaded);

  // Unpinning the first pin in the root removes it from the other window with its view, and
  // the other window's active tab moves to its first tab.
  root->state.Tabs[0].Pinned = false;
  ASSERT_TRUE(model::Reorder(root->state, ids(root->state.Tabs)));
  root->syncShared("pin-tab");
  EXPECT_EQ(model::Index(second.state, pin.ID), -1);
  EXPECT_FALSE(hostOf(second).hasTab(pin.ID));
  EXPECT_FALSE(second.tabLifecycle().loaded.contains(pin.ID));
  // The removed pin was the active tab here. With it gone, index 0 holds the tab that was pinned
  // in the step before.
  EXPECT_EQ(second.state.ActiveID, second.state.Tabs[0].ID);
}

TEST_F(Windows, AMovedTabTakesItsViewToTheNewWindow) {
  model::Tab moving = savedTab("https://moving.test/");
  launch(withTabs({pin, savedTab("https://stays.test/"), moving}, 2));
  fakes::FakeHost& source = hostOf(*root);
  ASSERT_TRUE(source.hasTab(moving.ID));

  // Success means only that the move was accepted and the window was made. A failure of the view's
  // own move comes later and is shown in the new window, as MovingRefusedOrFailed checks.
  ASSERT_TRUE(root->moveTabToWindow(moving.ID));
  app::App& destination = window(1);
  // Nothing moves before the new window's host exists.
  EXPECT_TRUE(source.hasTab(moving.ID));
  frontEndReady(1);

  EXPECT_THAT(source.callsOf("MoveTabTo"), ElementsAre("MoveTabTo " + moving.ID));
  EXPECT_TRUE(hostOf(destination).hasTab(moving.ID));
  // An AddTab call would mean a fresh view that loads the page again, instead of the live one
  // being handed over.
  EXPECT_EQ(hostOf(destination).callsOf("AddTab").size(), 0u);
  EXPECT_TRUE(destination.tabLifecycle().loaded.contains(moving.ID));
  EXPECT_FALSE(root->tabLifecycle().loaded.contains(moving.ID));
  // The moved tab takes the place of the blank tab that a plain new window would get; the shared
  // pin still comes first.
  EXPECT_THAT(ids(published(destination).Tabs), ElementsAre(pin.ID, moving.ID));
  EXPECT_EQ(published(destination).ActiveID, moving.ID);
  EXPECT_EQ(model::Index(published(*root), moving.ID), -1);
  // The moved tab was active at index 2. The root falls back to its first tab, not to the
  // neighbour at index 1.
  EXPECT_EQ(root->state.ActiveID, pin.ID);
}

TEST_F(Windows, AMovedPinnedTabLeavesAnUnloadedCopy) {
  launch(withTabs({pin, savedTab("https://stays.test/")}, 0));
  ASSERT_TRUE(root->moveTabToWindow(pin.ID));
  app::App& destination = window(1);
  frontEndReady(1);

  // The moved tab is itself the shared pin, so it must be listed once and not a second time as the
  // window's own tab.
  EXPECT_THAT(ids(destination.state.Tabs), ElementsAre(pin.ID));
  const model::Tab& left = root->state.Tabs.at(0);
  EXPECT_EQ(left.ID, pin.ID);
  EXPECT_TRUE(left.Unloaded);
  // The pin was active at index 0, but its view has left, so the root goes on to the next tab
  // instead of staying on an unloaded one.
  EXPECT_EQ(root->state.ActiveID, root->state.Tabs.at(1).ID);
}

TEST_F(Windows, MovingRefusedOrFailed) {
  launch(withTabs({savedTab("https://only.test/")}));
  EXPECT_EQ(root->moveTabToWindow(root->state.ActiveID).error().message(),
            "Open another tab before moving this tab");
  // The number of tabs is checked before the ID is looked up, so an unknown ID gets the same
  // message while one tab is open.
  EXPECT_EQ(root->moveTabToWindow("missing").error().message(),
            "Open another tab before moving this tab");

  const std::string kept = root->state.ActiveID;
  root->newTab("https://second.test/", false);
  ASSERT_TRUE(root->activate(kept));
  // Only the host's step fails. The request itself still succeeds, and the error appears once
  // window 1 has started.
  hostOf(*root).failures.emplace("MoveTabTo", Error("the view would not move"));
  ASSERT_TRUE(root->moveTabToWindow(kept));
  frontEndReady(1);

  EXPECT_EQ(published(window(1)).StorageError, "the view would not move");
  // A failed move must not lose the page: the tab stays listed and loaded in the root.
  EXPECT_GE(model::Index(root->state, kept), 0);
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(kept));
}

TEST_F(Windows, ClosingOneOfSeveralWindowsDropsItsTabsButNotThePins) {
  app::App& second = twoWindows();
  ASSERT_TRUE(second.Navigate(from(second), "https://second.test/"));
  // Gives the close a pending timer to cancel. Five minutes is far beyond the one second advanced
  // below, so it cannot fire first.
  ASSERT_TRUE(second.scheduleUnload(second.state.ActiveID, 5min));
  // Taken before the close, so the closed flag can still be read through it afterwards.
  fakes::FakeHost& secondHost = hostOf(second);
  shell.advance(1s);
  ASSERT_EQ(stored<model::Session>("session").Windows.size(), 1u);

  shellWindow(second).close();

  EXPECT_EQ(root->windowList().windows.size(), 1u);
  // The controller outlives the close until runPending below, so this reference may be used up to
  // that call and not after it.
  EXPECT_TRUE(second.lifecycle().shuttingDown);
  EXPECT_TRUE(secondHost.closed);
  EXPECT_TRUE(second.tabLifecycle().timers.empty());
  const model::Session session = stored<model::Session>("session");
  EXPECT_TRUE(session.Windows.empty());
  // Pins are stored under their own key, which is why the session's first tab is the root's
  // ordinary tab and not the pin.
  EXPECT_EQ(session.Tabs.at(0).URL, "https://root.test/");
  const auto pins = stored<std::vector<model::Tab>>("pins");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].ID, pin.ID);
  // The closed window's controller goes once nothing refers to it any more.
  shell.runPending();
  EXPECT_TRUE(root->windowList().children.empty());
}

TEST_F(Windows, TheLastWindowsCloseSavesTwice) {
  launch(withTabs({savedTab("https://root.test/")}));
  // Keeps the program running after its last window closes, so that the save on close and the save
  // on quit can be seen apart.
  shell.options.quitOnLastWindowClosed = false;

  shellWindow(*root).close();
  ASSERT_TRUE(fileExists("session.json"));
  // With the files gone, finding them again after quit proves a second save and not a leftover of
  // the first.
  removeStored("session.json");
  removeStored("settings.json");

  shell.quit();

  EXPECT_TRUE(fileExists("session.json"));
  EXPECT_TRUE(fileExists("settings.json"));
  EXPECT_TRUE(root->lifecycle().shuttingDown);
  EXPECT_EQ(shell.activeTimers(), 0u);
}

TEST_F(Windows, GeometryReportedBeforeTheHostTakesEffectWhenItStarts) {
  // The false holds back the root's front end, so there is no host until frontEndReady(0).
  launch(withTabs({savedTab("https://a.test/")}), false);
  EXPECT_EQ(root->SetBounds(from(*root), 0, 40, 800, -1).error().message(), "Invalid browser size");
  ASSERT_TRUE(root->SetBounds(from(*root), 0, 40, 800, 560));
  browser::ChromeRegion menu{"menu", 10, 10, 100, 200, std::nullopt, 9, true, false};
  ASSERT_TRUE(root->SetChromeRegions(from(*root), {menu}));
  browser::ChromeRegion bad = menu;
  bad.Width = 0;
  EXPECT_EQ(root->SetChromeRegions(from(*root), {bad}).error().message(),
            "invalid browser chrome region");
  // A refused list changes nothing: the last valid one stays and is what the host receives at its
  // start.
  EXPECT_EQ(root->pageArea().chromeRegions, std::vector<browser::ChromeRegion>{menu});

  frontEndReady(0);

  fakes::FakeHost& host = hostOf(*root);
  EXPECT_EQ(host.bounds, (browser::Bounds{0, 40, 800, 560}));
  EXPECT_EQ(host.regions, std::vector<browser::ChromeRegion>{menu});
  EXPECT_TRUE(shellWindow(*root).visible);

  // The empty list passes validation, so the error returned below can only come from the host, and
  // its text is passed on unchanged.
  host.failures.emplace("SetChromeRegions", Error("apply browser chrome region: denied"));
  EXPECT_EQ(root->SetChromeRegions(from(*root), {}).error().message(),
            "apply browser chrome region: denied");
}

TEST_F(Windows, AnOverlayHidesThePages) {
  model::Tab blank = model::NewTab("", false);
  launch(withTabs({savedTab("https://a.test/"), blank}));
  fakes::FakeHost& host = hostOf(*root);

  root->SetOverlayVisible(from(*root), true);
  EXPECT_FALSE(host.visible);
  root->SetOverlayVisible(from(*root), false);
  EXPECT_TRUE(host.visible);
  // The overlay is already off here, so it is the blank active tab alone that hides the host.
  ASSERT_TRUE(root->activate(blank.ID));
  EXPECT_FALSE(host.visible);
}

}  // namespace
}  // namespace pembrel::testing
