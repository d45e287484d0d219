/*
 * Drives the tab commands by name, as the front end does, and checks the outcome in up to three
 * places: the tab list in the state, the record of which tabs have views, and the calls that the
 * fake browser host received. Each test first launches a browser with numbered pages, because the
 * helpers read the running browser's state. Commands given no tab ID act on the active tab. Much
 * of what is fixed here is how commands treat a tab that is gone: some report an error, others
 * succeed and change nothing.
 */
#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Gives tests addresses that carry each tab's starting position, so that an expected order or
// remainder can be written as plain addresses.
class TabCommands : public Controller {
 protected:
  // Tabs with addresses; those named in `pinned` are pinned.
  static std::vector<model::Tab> pages(int count, std::set<int> pinned = {}) {
    // For example, pages(3, {0}) gives t0, t1 and t2 with t0 pinned.
    std::vector<model::Tab> tabs;
    for (int i = 0; i < count; ++i) {
      tabs.push_back(savedTab("https://t" + std::to_string(i) + ".test/"));
      tabs.back().Pinned = pinned.contains(i);
    }
    return tabs;
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> result;
    for (const model::Tab& tab : root->state.Tabs) {
      result.push_back(tab.URL);
    }
    return result;
  }
  // For an unknown ID the index is -1, which turns into a huge unsigned number, so at() throws
  // instead of reading outside the list. The reference holds only until tabs are added, removed or
  // moved.
  model::Tab& tab(const std::string& id) {
    return root->state.Tabs.at(static_cast<size_t>(model::Index(root->state, id)));
  }
};

TEST_F(TabCommands, NewTabsAnswerTheirID) {
  launch(withTabs(pages(1)));
  Result<std::string> opened = command("new-tab", "", "https://typed.test/");
  ASSERT_TRUE(opened);
  // The command's answer is the ID of the new tab, which is also the active one from then on.
  EXPECT_EQ(root->state.ActiveID, opened.value());
  EXPECT_EQ(tab(opened.value()).URL, "https://typed.test/");
  EXPECT_THAT(hostOf(*root).callsOf("AddTab").back(),
              "AddTab " + opened.value() + " https://typed.test/ private=0");

  Result<std::string> blank = command("new-tab");
  ASSERT_TRUE(blank);
  EXPECT_EQ(tab(blank.value()).URL, "");

  Result<std::string> privateTab = command("new-private-tab");
  ASSERT_TRUE(privateTab);
  EXPECT_TRUE(tab(privateTab.value()).Private);
  // The front end must have been told as well, not just the state changed.
  EXPECT_EQ(published(*root).ActiveID, privateTab.value());
}

TEST_F(TabCommands, SelectByNumberPicksTheNthOrTheLastTabAndNeverFails) {
  struct Case {
    const char* name;
    int active;  // index after the command
  };
  // The number 9 stands for the last tab, so with three tabs it gives index 2. Zero, negative
  // numbers, fractions, text and a number too large for an integer all leave the selection alone.
  for (const Case& c : {
           Case{"select-tab-1", 0},
           Case{"select-tab-2", 1},
           Case{"select-tab-9", 2},
           Case{"select-tab-99999999999999999999", 1},
           Case{"select-tab-0", 1},
           Case{"select-tab--1", 1},
           Case{"select-tab-x", 1},
           Case{"select-tab-", 1},
           Case{"select-tab-1.5", 1},
       }) {
    SCOPED_TRACE(c.name);
    // Starting in the middle shows that a rejected number does not fall back to the first or the
    // last tab.
    launch(withTabs(pages(3), 1));
    EXPECT_TRUE(command(c.name));
    EXPECT_EQ(root->state.ActiveID, root->state.Tabs[static_cast<size_t>(c.active)].ID);
    // Drops the browser so that the next case launches from a fresh state.
    root.reset();
  }
}

TEST_F(TabCommands, NextAndPreviousWrapAround) {
  struct Case {
    const char* name;
    int from;
    int to;
  };
  // With three tabs, going on from index 2 leads to 0 and going back from 0 leads to 2.
  for (const Case& c : {Case{"next-tab", 0, 1}, Case{"next-tab", 2, 0}, Case{"previous-tab", 0, 2},
                        Case{"previous-tab", 2, 1}}) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from));
    launch(withTabs(pages(3), static_cast<size_t>(c.from)));
    ASSERT_TRUE(command(c.name));
    EXPECT_EQ(root->state.ActiveID, root->state.Tabs[static_cast<size_t>(c.to)].ID);
    root.reset();
  }
}

TEST_F(TabCommands, SelectTabAnswersForAMissingTab) {
  launch(withTabs(pages(2)));
  ASSERT_TRUE(command("select-tab", root->state.Tabs[1].ID));
  EXPECT_EQ(root->state.ActiveID, root->state.Tabs[1].ID);
  // Selecting by ID reports a missing tab, in contrast to selecting by number, which succeeds
  // without effect.
  Result<std::string> gone = command("select-tab", "gone");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "Tab no longer exists");
}

TEST_F(TabCommands, ClosingAPinnedTabUnloadsItAndMovesOn) {
  launch(withTabs(pages(3, {0}), 0));
  const std::string pinned = root->state.Tabs[0].ID;
  ASSERT_TRUE(command("close-tab", pinned));
  // A pinned tab stays in the list when closed. It only loses its view, and the next tab becomes
  // active.
  EXPECT_EQ(root->state.Tabs.size(), 3u);
  EXPECT_TRUE(tab(pinned).Unloaded);
  EXPECT_FALSE(root->tabLifecycle().loaded.contains(pinned));
  EXPECT_EQ(root->state.ActiveID, root->state.Tabs[1].ID);

  // With only pinned tabs, a blank tab takes over.
  launch(withTabs(pages(1, {0})));
  ASSERT_TRUE(command("close-tab"));
  // The pinned tab again stays, so the blank one is added as a second tab and is shown.
  ASSERT_EQ(root->state.Tabs.size(), 2u);
  EXPECT_EQ(root->state.ActiveID, root->state.Tabs[1].ID);
  EXPECT_EQ(root->state.Tabs[1].URL, "");

  // "remove-pin" closes it for good.
  launch(withTabs(pages(2, {0})));
  const std::string removed = root->state.Tabs[0].ID;
  ASSERT_TRUE(command("remove-pin", removed));
  EXPECT_EQ(model::Index(root->state, removed), -1);
  // A tab removed this way is remembered as closed, with its address, like an ordinary closed tab.
  EXPECT_EQ(root->tabLifecycle().closed.back().URL, "https://t0.test/");
}

TEST_F(TabCommands, ClosingTheOnlyTabLeavesOneBlankTabAndAMissingTabIsNoError) {
  launch(withTabs(pages(1)));
  ASSERT_TRUE(command("close-tab"));
  // The count stays at one because a new blank tab takes the place of the closed one.
  ASSERT_EQ(root->state.Tabs.size(), 1u);
  EXPECT_EQ(root->state.Tabs[0].URL, "");
  EXPECT_TRUE(command("close-tab", "gone"));
  EXPECT_EQ(root->state.Tabs.size(), 1u);
}

TEST_F(TabCommands, ClosingGroupsOfTabsSparesPinnedTabs) {
  struct Case {
    const char* name;
    int target;  // -1: an unknown tab
    std::vector<std::string> left;
  };
  // Every case starts with t0 to t4, t0 pinned and t2 active. Closing below t2 removes t3 and t4.
  // With an unknown target the same command closes all unpinned tabs, not none, so callers must
  // pass an ID that exists.
  for (const Case& c : {
           Case{"close-all-tabs", 2, {"https://t0.test/"}},
           Case{"close-other-tabs", 2, {"https://t0.test/", "https://t2.test/"}},
           Case{
               "close-tabs-below", 2, {"https://t0.test/", "https://t1.test/", "https://t2.test/"}},
           Case{"close-tabs-below", -1, {"https://t0.test/"}},
       }) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.target));
    launch(withTabs(pages(5, {0}), 2));
    const std::string target =
        c.target < 0 ? "gone" : root->state.Tabs[static_cast<size_t>(c.target)].ID;
    ASSERT_TRUE(command(c.name, target));
    EXPECT_EQ(urls(), c.left);
    EXPECT_TRUE(root->state.Tabs[0].Pinned);
    root.reset();
  }
}

TEST_F(TabCommands, ReopenBringsBackTheLastClosedTabWithANewID) {
  launch(withTabs(pages(3)));
  // This has to be a copy: closing removes the tab from the list, and a reference would then point
  // at something else.
  const model::Tab closing = root->state.Tabs[1];
  ASSERT_TRUE(command("close-tab", closing.ID));
  ASSERT_TRUE(command("reopen-tab"));

  // The tab returns at the end of the list, not at its old index 1.
  const model::Tab& back = root->state.Tabs.back();
  EXPECT_EQ(back.URL, closing.URL);
  EXPECT_NE(back.ID, closing.ID);
  EXPECT_EQ(root->state.ActiveID, back.ID);
  EXPECT_FALSE(back.Unloaded);
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(back.ID));
  // Reopening uses up the entry, so the same tab cannot be brought back twice.
  EXPECT_THAT(root->tabLifecycle().closed, IsEmpty());
  // Nothing left to reopen: nothing happens.
  EXPECT_TRUE(command("reopen-tab"));
  EXPECT_EQ(root->state.Tabs.size(), 3u);
}

TEST_F(TabCommands, DuplicateOpensARelatedTabRightAfterTheOriginal) {
  launch(withTabs(pages(3, {0}), 0));
  const std::string original = root->state.Tabs[0].ID;
  ASSERT_TRUE(command("duplicate-tab", original));
  // The copy takes the place right after the original and does not inherit its pin. This reference
  // must not be used after the next duplicate, which inserts into the same list.
  const model::Tab& copy = root->state.Tabs[1];
  EXPECT_EQ(copy.URL, "https://t0.test/");
  EXPECT_FALSE(copy.Pinned);
  EXPECT_EQ(root->state.ActiveID, copy.ID);
  // The original still has its view, so the copy's view is created in relation to it, with the
  // original named as opener.
  EXPECT_THAT(hostOf(*root).callsOf("AddRelatedTab"),
              ElementsAre("AddRelatedTab " + copy.ID + " https://t0.test/ opener=" + original));
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(copy.ID));

  // An unloaded original is copied as an ordinary tab that loads when shown.
  const std::string unloaded = root->state.Tabs[3].ID;
  // The list is now t0, its copy, t1 and t2, so index 3 is t2, which was never shown. Its copy
  // lands at index 4.
  ASSERT_TRUE(command("duplicate-tab", unloaded));
  EXPECT_EQ(root->state.Tabs[4].URL, "https://t2.test/");
  EXPECT_EQ(hostOf(*root).callsOf("AddRelatedTab").size(), 1u);
  EXPECT_EQ(hostOf(*root).callsOf("AddTab").back(),
            "AddTab " + root->state.Tabs[4].ID + " https://t2.test/ private=0");

  // A refused related view leaves the copy in the list, without a view and not shown.
  hostOf(*root).failures.emplace("AddRelatedTab", Error("the engine refused"));
  const std::string active = root->state.ActiveID;
  // The active tab is the copy just made. It has a view, so duplicating it takes the related route
  // and meets the failure set above.
  Result<std::string> failed = command("duplicate-tab", active);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the engine refused");
  EXPECT_EQ(root->state.ActiveID, active);
  // Three original tabs and three copies: the last copy stays although its command failed.
  EXPECT_EQ(root->state.Tabs.size(), 6u);
  EXPECT_TRUE(command("duplicate-tab", "gone"));
  EXPECT_EQ(root->state.Tabs.size(), 6u);
}

TEST_F(TabCommands, PinningMovesTheTabFirstAndRefusesPrivateTabs) {
  std::vector<model::Tab> tabs = pages(3);
  tabs.push_back(model::NewTab("https://private.test/", true));
  launch(withTabs(tabs));
  const std::string third = root->state.Tabs[2].ID;
  ASSERT_TRUE(command("pin-tab", third));
  EXPECT_EQ(root->state.Tabs[0].ID, third);
  EXPECT_TRUE(root->state.Tabs[0].Pinned);
  // The same command toggles: a second call on a pinned tab unpins it.
  ASSERT_TRUE(command("pin-tab", third));
  EXPECT_FALSE(tab(third).Pinned);

  // Index 3 is still the private tab, since pinning the third tab only rearranged the ones before
  // it.
  Result<std::string> refused = command("pin-tab", root->state.Tabs[3].ID);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Private tabs cannot be pinned");
  EXPECT_TRUE(command("pin-tab", "gone"));
}

TEST_F(TabCommands, ReorderTakesEveryTabOnce) {
  launch(withTabs(pages(3)));
  const std::vector<std::string> before = ids(root->state.Tabs);
  const std::string reversed = dumpJson(Json{before[2], before[1], before[0]});
  ASSERT_TRUE(command("reorder-tabs", "", reversed));
  EXPECT_THAT(ids(root->state.Tabs), ElementsAre(before[2], before[1], before[0]));

  // The right number of entries is not enough: a repeated ID, an unknown ID and three nulls also
  // have three entries and are refused.
  for (const std::string& order :
       {std::string(""), std::string("nonsense"), std::string("{}"), std::string("[1, 2, 3]"),
        dumpJson(Json{before[0], before[1]}), dumpJson(Json{before[0], before[0], before[1]}),
        dumpJson(Json{before[0], before[1], "gone"}), std::string(R"([null, null, null])")}) {
    SCOPED_TRACE(order);
    Result<std::string> refused = command("reorder-tabs", "", order);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Invalid tab order");
  }
  // The order is still the one from the accepted request, so no refused list was partly applied.
  EXPECT_THAT(ids(root->state.Tabs), ElementsAre(before[2], before[1], before[0]));
}

TEST_F(TabCommands, UnloadingDropsTheView) {
  launch(withTabs(pages(2)));
  const std::string active = root->state.ActiveID;
  ASSERT_TRUE(command("unload-tab"));
  // The tab remains in the list without its view; the lookup would throw if it had been removed.
  EXPECT_TRUE(tab(active).Unloaded);
  EXPECT_FALSE(root->tabLifecycle().loaded.contains(active));
  EXPECT_THAT(hostOf(*root).callsOf("CloseTab"), ElementsAre("CloseTab " + active));
}

TEST_F(TabCommands, ScheduledUnloadTakesOneToADayInMinutes) {
  launch(withTabs(pages(2)));
  const std::string active = root->state.ActiveID;
  // The values 0 and 1441 lie just outside the range. The whole text must be a number: " 5" is
  // refused for its space, although "+1" is accepted below.
  for (const char* minutes : {"0", "1441", "-5", "five", "", "1.5", " 5", "99999999999999999999"}) {
    SCOPED_TRACE(minutes);
    Result<std::string> refused = command("schedule-unload", active, minutes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Choose a delay between 1 and 1440 minutes");
  }
  EXPECT_THAT(root->tabLifecycle().timers, IsEmpty());
  Result<std::string> gone = command("schedule-unload", "gone", "5");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "Tab no longer exists");

  ASSERT_TRUE(command("schedule-unload", active, "1440"));
  // A second request replaces the first. The due time checked next must therefore be 60 seconds
  // away and not a day.
  ASSERT_TRUE(command("schedule-unload", active, "+1"));
  const std::string due = tab(active).UnloadAt;
  EXPECT_FALSE(due.empty());
  EXPECT_EQ(published(*root).Tabs[0].UnloadAt, due);
  ASSERT_TRUE(Time::parseRfc3339(due));
  // The slack of two seconds allows for the time that passes between the command and this check.
  EXPECT_NEAR(static_cast<double>(
                  (Time::parseRfc3339(due).value().seconds() - Time::now().seconds()).count()),
              60.0, 2.0);

  // Cancelled before it is due: the tab keeps its view.
  ASSERT_TRUE(command("cancel-unload"));
  EXPECT_EQ(tab(active).UnloadAt, "");
  EXPECT_THAT(root->tabLifecycle().timers, IsEmpty());
  // Runs past the minute that was set, which shows that the timer itself is gone and not just the
  // displayed time.
  shell.advance(2min);
  EXPECT_FALSE(tab(active).Unloaded);

  // One left to run: after a minute the tab has no view.
  ASSERT_TRUE(command("schedule-unload", active, "1"));
  shell.advance(1min);
  EXPECT_TRUE(tab(active).Unloaded);
  // The due time is cleared once the unload has happened, as it is after a cancel.
  EXPECT_EQ(tab(active).UnloadAt, "");
}

TEST_F(TabCommands, MovingATabNeedsAnotherTab) {
  launch(withTabs(pages(1)));
  // With a single tab, the active tab and an unknown one get the same message.
  for (const std::string& id : {std::string(""), std::string("gone")}) {
    Result<std::string> refused = command("move-tab-to-window", id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Open another tab before moving this tab");
  }
  EXPECT_EQ(root->windowList().windows.size(), 1u);

  ASSERT_TRUE(command("new-tab"));
  // The new tab has become active, so this also covers moving a tab that is not the active one.
  const std::string moving = root->state.Tabs[0].ID;
  ASSERT_TRUE(command("move-tab-to-window", moving));
  ASSERT_EQ(root->windowList().windows.size(), 2u);
  // The newest shell window belongs to the moved tab, and its front end has to report ready before
  // the result is checked.
  frontEndReady(shell.windows.size() - 1);
  EXPECT_EQ(model::Index(root->state, moving), -1);
  EXPECT_EQ(window(1).state.ActiveID, moving);
}

}  // namespace
}  // namespace pembrel::testing
