/*
 * Drives a controller through its tab operations: restoring, activating, closing, navigating,
 * unloading and opening from arguments or from another page. A test builds a state, hands it to
 * launch, which fills root, and then calls root directly. Results are read from several sides:
 * root->state for the live model, published for what the front end is given, tabLifecycle for
 * loaded views, timers and the reopen list, and the fake host, which records engine calls as text.
 * Time passes through shell.advance, so delays of minutes take no real waiting.
 */
#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Tabs : public Controller {};

TEST_F(Tabs, RestoredSessionLoadsOnlyTheActiveTabAndAppliesItsSettingsOnFirstActivation) {
  model::State saved = model::Empty();
  for (int i = 0; i < 6; ++i) {
    saved.Tabs.push_back(savedTab("https://site" + std::to_string(i) + ".test/"));
  }
  saved.Tabs[2].Zoom = 1.5;
  saved.Tabs[2].Muted = true;
  saved.Tabs[2].Volume = 0.4;
  saved.ActiveID = saved.Tabs[2].ID;
  // The state goes through the store and back instead of straight into launch, so the zoom, mute
  // and volume checked below are values that survived being saved.
  ASSERT_TRUE(store->Persist(saved));
  model::Restored restored = store->Restore();
  ASSERT_FALSE(restored.error);

  launch(std::move(restored.state));

  fakes::FakeHost& host = hostOf(*root);
  const std::string active = saved.Tabs[2].ID;
  // IsSupersetOf ignores order and tolerates other calls, so it cannot show that background tabs
  // stayed unloaded. The AddTab count and the loaded set below do that.
  EXPECT_THAT(host.calls,
              ::testing::IsSupersetOf({"AddTab " + active + " https://site2.test/ private=0",
                                       "SetZoom " + active + " 1.5", "SetMuted " + active + " 1",
                                       "SetVolume " + active + " 0.4 persist=1"}));
  EXPECT_EQ(host.callsOf("AddTab").size(), 1u);
  EXPECT_EQ(root->tabLifecycle().loaded, std::set<std::string>{active});
  const model::State state = published(*root);
  EXPECT_FALSE(state.Tabs[2].Unloaded);
  // Tab 3 stands in for the background tabs: restored in the model, but marked as having no view.
  EXPECT_TRUE(state.Tabs[3].Unloaded);

  // A tab at full volume gets no volume call when it is first shown.
  const std::string next = saved.Tabs[4].ID;
  ASSERT_TRUE(root->activate(next));
  EXPECT_EQ(host.callsOf("AddTab").size(), 2u);
  EXPECT_THAT(host.callsOf("SetVolume"), ElementsAre("SetVolume " + active + " 0.4 persist=1"));
  // Zoom differs from volume here: it is sent on the first activation even when it is the plain 1.
  // ElementsAre is exact, so the list also shows that the first tab's zoom was not sent twice.
  EXPECT_THAT(host.callsOf("SetZoom"),
              ElementsAre("SetZoom " + active + " 1.5", "SetZoom " + next + " 1"));
  EXPECT_EQ(host.active, next);
}

// Checks which tab becomes active after a close. With tabs 0 to 3, closing active tab 1 moves on
// to old tab 2; closing active tab 3 has nothing to its right and falls back to old tab 2; closing
// tab 3 while tab 1 is active changes nothing.
TEST_F(Tabs, ClosingATabActivatesItsNeighbour) {
  struct Case {
    const char* name;
    size_t active;
    size_t closing;
    size_t expectedActive;  // index in the list before closing
  };
  for (const Case& c : {Case{"active in the middle: right neighbour", 1, 1, 2},
                        Case{"active last: the new last", 3, 3, 2},
                        Case{"background tab: active unchanged", 1, 3, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<model::Tab> tabs;
    for (int i = 0; i < 4; ++i) {
      tabs.push_back(savedTab("https://t" + std::to_string(i) + ".test/"));
    }
    // Positions shift once a tab is removed, so the expected tab is found by an ID noted
    // beforehand. Old tab 2, for example, sits at index 1 after tab 1 is closed.
    const std::vector<std::string> before = ids(tabs);
    launch(withTabs(tabs, c.active));
    root->closeTab(before[c.closing], true);
    EXPECT_EQ(root->state.Tabs.size(), 3u);
    EXPECT_EQ(root->state.ActiveID, before[c.expectedActive]);
    EXPECT_EQ(model::Index(root->state, before[c.closing]), -1);
    // The next case launches another controller in the same fixture, so this one is destroyed
    // first.
    root.reset();
  }
}

// The tab list does not become empty: closing its last entry puts a blank tab in its place.
TEST_F(Tabs, ClosingTheOnlyTabLeavesOneBlankActiveTab) {
  launch(withTabs({savedTab("https://only.test/")}));
  const std::string only = root->state.ActiveID;
  ASSERT_TRUE(root->tabLifecycle().loaded.contains(only));

  root->closeTab(only, true);

  ASSERT_EQ(root->state.Tabs.size(), 1u);
  // A different ID shows that the replacement is a new tab and not the old one with its address
  // cleared.
  EXPECT_NE(root->state.Tabs[0].ID, only);
  EXPECT_EQ(root->state.Tabs[0].URL, "");
  EXPECT_EQ(root->state.ActiveID, root->state.Tabs[0].ID);
  EXPECT_THAT(hostOf(*root).callsOf("CloseTab"), ElementsAre("CloseTab " + only));
  // The blank replacement has no page to show, so it is active without having a view.
  EXPECT_THAT(root->tabLifecycle().loaded, IsEmpty());
}

// Of the tabs closed here, the 21 numbered ones and the pinned one qualify, while the private and
// the blank one do not. That makes 22 for 20 places, so closed0 and closed1 drop off the front,
// closed2 is first, closed20 is at index 18 and the pinned tab is last at 19.
TEST_F(Tabs, TheReopenListKeepsTheTwentyNewestTabsWithAnAddress) {
  std::vector<model::Tab> tabs;
  for (int i = 0; i < 21; ++i) {
    tabs.push_back(savedTab("https://closed" + std::to_string(i) + ".test/"));
  }
  model::Tab privateTab = model::NewTab("https://private.test/", true);
  model::Tab blank = model::NewTab("", false);
  model::Tab pinned = savedTab("https://pinned.test/");
  pinned.Pinned = true;
  tabs.push_back(privateTab);
  tabs.push_back(blank);
  tabs.push_back(pinned);
  tabs.push_back(savedTab("https://stays.test/"));
  // The last tab, the one that stays, is active, so the loop closes background tabs and no blank
  // replacement is needed.
  launch(withTabs(tabs, tabs.size() - 1));

  // Walks the local vector because closeTab removes entries from root->state.Tabs while the loop
  // runs.
  for (const model::Tab& tab : tabs) {
    if (tab.URL != "https://stays.test/") {
      root->closeTab(tab.ID, true);
    }
  }

  ASSERT_EQ(root->tabLifecycle().closed.size(), 20u);
  EXPECT_EQ(root->tabLifecycle().closed.front().URL, "https://closed2.test/");
  EXPECT_EQ(root->tabLifecycle().closed[18].URL, "https://closed20.test/");
  // A pinned tab is remembered as an ordinary one.
  EXPECT_EQ(root->tabLifecycle().closed.back().URL, "https://pinned.test/");
  EXPECT_FALSE(root->tabLifecycle().closed.back().Pinned);
  for (const model::Tab& kept : root->tabLifecycle().closed) {
    EXPECT_FALSE(kept.Private);
    EXPECT_FALSE(kept.URL.empty());
  }
}

TEST_F(Tabs, AViewThatCannotBeMadeLeavesTheTabWithItsErrorAndIsTriedAgain) {
  model::Tab first = savedTab("https://first.test/");
  model::Tab second = savedTab("https://second.test/");
  launch(withTabs({first, second}));
  fakes::FakeHost& host = hostOf(*root);
  // Set after launch, so the first tab gets its view normally. The failure stays in force until it
  // is cleared below.
  host.failures.emplace("AddTab", Error("engine refused"));

  const Status activated = root->activate(second.ID);

  ASSERT_FALSE(activated);
  EXPECT_EQ(activated.error().message(), "engine refused");
  const model::Tab& tab = root->state.Tabs[1];
  EXPECT_EQ(tab.Error, "engine refused");
  EXPECT_FALSE(tab.Loading);
  // A failed tab must not count as loaded, or the second activation would not try to make the view
  // again.
  EXPECT_FALSE(root->tabLifecycle().loaded.contains(second.ID));

  host.failures.clear();
  ASSERT_TRUE(root->activate(second.ID));
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(second.ID));
  // The three calls are the first tab at launch, the refused attempt, which the host records too,
  // and the successful retry.
  EXPECT_EQ(host.callsOf("AddTab").size(), 3u);
}

TEST_F(Tabs, NavigateTitlesTheTabWithTheHostBeforeThePageAnswers) {
  launch(withTabs({model::NewTab("", false)}));

  ASSERT_TRUE(root->Navigate(from(*root), "example.com:8443/path"));

  const model::State state = published(*root);
  ASSERT_EQ(state.Tabs.size(), 1u);
  EXPECT_EQ(state.Tabs[0].URL, "http://example.com:8443/path");
  EXPECT_EQ(state.Tabs[0].Title, "example.com");
  EXPECT_TRUE(state.Tabs[0].Loading);
  EXPECT_THAT(
      hostOf(*root).callsOf("AddTab"),
      ElementsAre("AddTab " + state.Tabs[0].ID + " http://example.com:8443/path private=0"));

  // A loaded tab is navigated in its view.
  ASSERT_TRUE(root->Navigate(from(*root), "https://other.test/a"));
  EXPECT_THAT(hostOf(*root).callsOf("Navigate"),
              ElementsAre("Navigate " + state.Tabs[0].ID + " https://other.test/a"));
}

TEST_F(Tabs, NavigateWithoutAnEngineKeepsTheAddressAndSaysSo) {
  // Must be set before launch, because that is when the controller tries to start its engine.
  hosts.failNew = Error("no runtime");
  launch(withTabs({model::NewTab("", false)}));
  EXPECT_EQ(published(*root).StorageError, "WebView2 could not start: no runtime");

  const Status navigated = root->Navigate(from(*root), "https://a.test/");

  ASSERT_FALSE(navigated);
  EXPECT_EQ(navigated.error().message(), "WebView2 is not ready");
  // The call reports failure, yet the address is kept in the tab.
  EXPECT_EQ(root->state.Tabs[0].URL, "https://a.test/");
  // A refused address changes nothing.
  const Status refused = root->Navigate(from(*root), "javascript:alert(1)");
  EXPECT_FALSE(refused);
  EXPECT_EQ(root->state.Tabs[0].URL, "https://a.test/");
}

TEST_F(Tabs, CommandLineArgumentsOpenOnlyPagesAndReuseABlankActiveTab) {
  // The test does not create this file; its path and extension are enough for it to be opened.
  const std::filesystem::path page = folder.path() / "Report.HTML";
  launch(withTabs({model::NewTab("", false), savedTab("https://open.test/")}));

  root->openArguments({"--flag", "HTTPS://caps.test/", "notes.txt", "", page.string(),
                       "https://open.test/", "https://new.test/"});

  const model::State state = published(*root);
  std::vector<std::string> urls;
  for (const model::Tab& tab : state.Tabs) {
    urls.push_back(tab.URL);
  }
  // The file went into the blank active tab, the known address was activated, and the new one
  // got a tab of its own because the active tab had an address by then.
  EXPECT_THAT(urls,
              ElementsAre("file://" + page.string(), "https://open.test/", "https://new.test/"));
  EXPECT_EQ(state.ActiveID, state.Tabs[2].ID);
}

// When the delay ends, the tab loses its view and, if CloseAfterUnload is set, is also removed.
// Pinning wins over that setting, so a pinned tab stays in the list.
TEST_F(Tabs, TimedUnloadFiresAfterItsDelay) {
  struct Case {
    const char* name;
    bool closeAfterUnload;
    bool pinned;
    bool expectClosed;
  };
  for (const Case& c :
       {Case{"unload", false, false, false}, Case{"close after unload", true, false, true},
        Case{"pinned tabs are only unloaded", true, true, false}}) {
    SCOPED_TRACE(c.name);
    model::Tab tab = savedTab("https://timed.test/");
    tab.Pinned = c.pinned;
    model::State state = withTabs({tab, savedTab("https://other.test/")});
    state.Settings.CloseAfterUnload = c.closeAfterUnload;
    launch(std::move(state));
    ASSERT_TRUE(root->tabLifecycle().loaded.contains(tab.ID));

    ASSERT_TRUE(root->scheduleUnload(tab.ID, std::chrono::minutes(2)));
    EXPECT_FALSE(root->state.Tabs[0].UnloadAt.empty());
    // Two minutes are 120 seconds: after 119 the tab must still be loaded, and one more second
    // fires the timer.
    shell.advance(std::chrono::seconds(119));
    EXPECT_TRUE(root->tabLifecycle().loaded.contains(tab.ID));
    shell.advance(std::chrono::seconds(1));

    EXPECT_FALSE(root->tabLifecycle().loaded.contains(tab.ID));
    EXPECT_TRUE(root->tabLifecycle().timers.empty());
    const model::State after = published(*root);
    const int index = model::Index(after, tab.ID);
    if (c.expectClosed) {
      EXPECT_EQ(index, -1);
      EXPECT_THAT(root->tabLifecycle().closed, IsEmpty());  // "reopen-tab" cannot bring it back
    } else {
      // Stops the test when the tab is missing, since -1 cast to size_t would index far outside
      // the list.
      ASSERT_GE(index, 0);
      EXPECT_TRUE(after.Tabs[static_cast<size_t>(index)].Unloaded);
      EXPECT_EQ(after.Tabs[static_cast<size_t>(index)].UnloadAt, "");
    }
    root.reset();
  }
}

TEST_F(Tabs, ClosingATabStopsItsTimedUnload) {
  model::Tab tab = savedTab("https://timed.test/");
  launch(withTabs({tab, savedTab("https://other.test/")}));
  ASSERT_TRUE(root->scheduleUnload(tab.ID, std::chrono::minutes(1)));
  // An unknown ID is answered with an error and starts no timer, which the timer count below
  // relies on.
  EXPECT_EQ(root->scheduleUnload("gone", std::chrono::minutes(1)).error().message(),
            "Tab no longer exists");

  root->closeTab(tab.ID, true);

  EXPECT_EQ(shell.activeTimers(), 1u);  // only the save
  // The remembered copy loses its deadline along with the timer, so a reopened tab does not show
  // an unload that will not come.
  EXPECT_TRUE(root->tabLifecycle().closed.back().UnloadAt.empty());
}

TEST_F(Tabs, APageOpenedByAPageTakesOverTheRequestOrLoadsAsAnOrdinaryTab) {
  model::Tab opener = savedTab("https://opener.test/");
  launch(withTabs({opener}));
  fakes::FakeHost& host = hostOf(*root);

  const std::string related = root->newRelatedTab("https://popup.test/", false, opener.ID);
  EXPECT_THAT(host.callsOf("AddRelatedTab"),
              ElementsAre("AddRelatedTab " + related + " https://popup.test/ opener=" + opener.ID));
  // The one AddTab is the opener's from launch; the popup was added through AddRelatedTab alone.
  EXPECT_EQ(host.callsOf("AddTab").size(), 1u);
  EXPECT_EQ(root->state.ActiveID, related);
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(related));

  // When the opener's request can no longer be taken over, newRelatedTab falls back to AddTab, so
  // the page still loads in a tab of its own.
  host.failures.emplace("AddRelatedTab", Error("request is gone"));
  const std::string fallback = root->newRelatedTab("https://late.test/", false, opener.ID);
  EXPECT_THAT(host.callsOf("AddTab").back(),
              "AddTab " + fallback + " https://late.test/ private=0");
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(fallback));
}

TEST_F(Tabs, UnloadClosesTheViewAndHidesThePages) {
  model::Tab tab = savedTab("https://a.test/");
  launch(withTabs({tab}));
  fakes::FakeHost& host = hostOf(*root);
  // The pages must be visible beforehand, or the check after unload would prove nothing.
  ASSERT_TRUE(host.visible);

  root->unload(tab.ID);

  EXPECT_FALSE(host.hasTab(tab.ID));
  EXPECT_FALSE(host.visible);
  EXPECT_TRUE(root->state.Tabs[0].Unloaded);
  root->unload("unknown");  // silently nothing
}

}  // namespace
}  // namespace pembrel::testing
