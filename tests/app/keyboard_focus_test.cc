// Where the controller sends the keyboard: to the page that shows, or to the front end when no
// page shows or the front end takes the keys for one of its own views.
#include <gmock/gmock.h>

#include <functional>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KeyboardFocus : public Controller {
 public:
  // What the table's steps use.
  using Controller::command;
  using Controller::from;
  using Controller::root;
  using Controller::shell;

  // Three loaded pages ("one" active) and a blank tab.
  void launchPages() {
    launch(withTabs({savedTab("https://one.test/"), savedTab("https://two.test/"),
                     savedTab("https://three.test/"), model::NewTab("", false)}));
    for (const model::Tab& tab : root->state.Tabs) {
      ids_.push_back(tab.ID);
    }
    for (size_t index : {1, 2, 0}) {
      ASSERT_TRUE(root->activate(ids_[index]));
    }
  }
  const std::string& id(size_t index) const { return ids_.at(index); }

 protected:
  fakes::FakeHost& host() { return hostOf(*root); }
  fakes::FakeWindow& frontEnd() { return shellWindow(*root); }

  // Forgets where the keyboard went so far.
  void forgetFocus() {
    host().calls.clear();
    frontEnd().frontEndFocuses = 0;
  }
  // Where the keyboard went since `forgetFocus`: the page views given it, in order, or
  // "front end" once the front end was given it last (after any page).
  std::vector<std::string> keyboardMoves() {
    std::vector<std::string> moves;
    for (const std::string& call : host().callsOf("Focus")) {
      moves.push_back(call.substr(6));
    }
    if (frontEnd().frontEndFocuses > 0) {
      moves.push_back("front end");
    }
    return moves;
  }

  std::vector<std::string> ids_;
};

TEST_F(KeyboardFocus, TheNewlyActiveTabTakesTheKeyboardOrLeavesItToTheFrontEnd) {
  struct Case {
    const char* what;
    std::function<void(KeyboardFocus&)> act;
    std::function<std::string(KeyboardFocus&)> gets;  // a tab ID, or "front end"
  };
  const auto tab = [](size_t index) { return [index](KeyboardFocus& t) { return t.id(index); }; };
  const auto frontEnd = [](KeyboardFocus&) { return std::string("front end"); };
  // "one" is active; "four" is blank.
  const std::vector<Case> cases{
      {"selecting a loaded tab", [](KeyboardFocus& t) { (void)t.command("select-tab", t.id(1)); },
       tab(1)},
      {"a number shortcut", [](KeyboardFocus& t) { (void)t.command("select-tab-3"); }, tab(2)},
      {"a number shortcut to the blank tab",
       [](KeyboardFocus& t) { (void)t.command("select-tab-9"); }, frontEnd},
      {"the next tab", [](KeyboardFocus& t) { (void)t.command("next-tab"); }, tab(1)},
      {"the previous tab, the blank one", [](KeyboardFocus& t) { (void)t.command("previous-tab"); },
       frontEnd},
      {"a new tab", [](KeyboardFocus& t) { (void)t.command("new-tab"); }, frontEnd},
      {"closing the active tab", [](KeyboardFocus& t) { (void)t.command("close-tab"); }, tab(1)},
      {"unloading the active tab", [](KeyboardFocus& t) { (void)t.command("unload-tab"); },
       frontEnd},
      {"the front end takes the keys", [](KeyboardFocus& t) { (void)t.command("focus-front-end"); },
       frontEnd},
      {"the front end gives them back", [](KeyboardFocus& t) { (void)t.command("focus-page"); },
       tab(0)},
      {"giving them back under an overlay",
       [](KeyboardFocus& t) {
         t.root->setOverlayVisible(true);
         (void)t.command("focus-page");
       },
       frontEnd},
      {"an address typed into the panel",
       [](KeyboardFocus& t) {
         t.shell.callFromWorker(
             [&] { (void)t.root->Navigate(t.from(*t.root), "https://new.test/"); });
       },
       tab(0)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    launchPages();
    forgetFocus();
    test.act(*this);
    shell.runPending();
    const std::vector<std::string> moves = keyboardMoves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), test.gets(*this));
    root.reset();
    ids_.clear();
  }
}

TEST_F(KeyboardFocus, FourClosesInARowEachLeaveTheKeyboardWithTheNextPage) {
  launchPages();
  std::vector<std::string> expected{id(1), id(2), "front end"};
  for (const std::string& next : expected) {
    forgetFocus();
    ASSERT_TRUE(command("close-tab"));
    EXPECT_THAT(keyboardMoves(), ElementsAre(next));
  }
  // The last tab closes into a new blank one, whose start screen has the keys.
  forgetFocus();
  ASSERT_TRUE(command("close-tab"));
  EXPECT_THAT(keyboardMoves(), ElementsAre("front end"));
  EXPECT_EQ(root->state.Tabs.size(), 1u);
}

TEST_F(KeyboardFocus, ShortcutsForTheFrontEndsViewsBringTheWindowForwardFirst) {
  launchPages();
  for (const char* action : {"find", "open-address", "history", "settings", "downloads"}) {
    forgetFocus();
    const int focuses = frontEnd().focuses;
    browser::Event shortcut = tabEvent("shortcut", id(0));
    shortcut.Action = action;
    host().send(shortcut);
    EXPECT_EQ(frontEnd().focuses, focuses) << "moved inside the engine's callback";
    shell.runPending();
    EXPECT_EQ(frontEnd().focuses, focuses + 1) << action;
    EXPECT_EQ(frontEnd().last("browser:shortcut"), action);
    // The keys stay with the page until the front end's view is open and asks for them.
    EXPECT_THAT(keyboardMoves(), IsEmpty()) << action;
  }
  ASSERT_TRUE(command("focus-front-end"));
  EXPECT_THAT(keyboardMoves(), ElementsAre("front end"));
}

TEST_F(KeyboardFocus, AFailedPageMakesWayForTheErrorPanelUntilItLoadsAgain) {
  launchPages();
  ASSERT_TRUE(host().visible);
  forgetFocus();
  browser::Event failed = tabEvent("navigation-completed", id(0));
  failed.Error = "This page could not be loaded.";
  host().send(failed);
  shell.runPending();
  EXPECT_FALSE(host().visible) << "the page view would cover the error panel";
  EXPECT_THAT(keyboardMoves(), ElementsAre("front end"));

  // An error of a background tab changes nothing on screen.
  forgetFocus();
  browser::Event background = tabEvent("state", id(1));
  background.Error = "The page process stopped. Reload this tab to try again.";
  host().send(background);
  shell.runPending();
  EXPECT_THAT(host().callsOf("SetVisible"), IsEmpty());

  // "Try Again": the new load clears the error, and the page shows and takes the keys again.
  ASSERT_TRUE(command("reload"));
  browser::Event retrying = tabEvent("state", id(0));
  retrying.Loading = true;
  host().send(retrying);
  shell.runPending();
  EXPECT_TRUE(host().visible);
  EXPECT_THAT(keyboardMoves(), ElementsAre(id(0)));

  // Switching to the tab whose page process stopped shows its panel, not its view.
  forgetFocus();
  ASSERT_TRUE(command("select-tab", id(1)));
  EXPECT_FALSE(host().visible);
  EXPECT_THAT(keyboardMoves(), ElementsAre("front end"));
}

}  // namespace
}  // namespace pembrel::testing
