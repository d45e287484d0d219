/*
 * Changes shortcuts through the front end's commands and checks that the stored record, the state
 * of each window, its front end and its host agree afterwards. The record holds only the user's
 * own choices, with null for a cleared shortcut, and model::Shortcuts builds the full list from
 * them. A command that is refused, or whose record cannot be written, must leave all windows as
 * they were. The last test needs no window: it asks the lookup function directly which action a
 * pressed key gives.
 */
#include <gmock/gmock.h>

#include "app/host_setup.h"
#include "browser/shortcut_lookup.h"
#include "controller_fixture.h"
#include "model/shortcuts.h"

namespace pembrel::testing {
namespace {

using ::testing::IsEmpty;

using Customisations = std::map<std::string, std::optional<model::Key>>;

class ShortcutChanges : public Controller {
 protected:
  // Two browser windows with their hosts.
  void launchTwoWindows() {
    launch(withTabs({savedTab("https://a.test/")}));
    ASSERT_TRUE(command("new-window"));
    // The new window is the last in shell.windows. Its front end reports ready here because
    // expectEverywhere later reads what that page was sent.
    frontEndReady(shell.windows.size() - 1);
  }
  // The id must be in the list, as the iterator is dereferenced without a check for the end. The
  // reference is good only as long as the list it came from.
  static const model::Shortcut& find(const std::vector<model::Shortcut>& list,
                                     const std::string& id) {
    return *std::find_if(list.begin(), list.end(),
                         [&](const model::Shortcut& shortcut) { return shortcut.ID == id; });
  }
  // Every window, its front end and its host hold the same list.
  void expectEverywhere(const std::vector<model::Shortcut>& list) {
    for (app::App* open : root->windowList().windows) {
      // The state, the publication and the host are compared separately, so a window that took the
      // change but did not pass it on is caught. The host gets a map from chord to ID and not the
      // list itself.
      EXPECT_EQ(open->state.Shortcuts, list);
      EXPECT_EQ(published(*open).Shortcuts, list);
      EXPECT_EQ(hostOf(*open).shortcuts, app::chordMap(list));
    }
  }
};

TEST_F(ShortcutChanges, SetClearAndResetAreStoredAndReachEveryWindowAndHost) {
  launchTwoWindows();
  // The flags stand for Ctrl, Alt and Shift in that order, and 0x46 is 70, the code for F sent
  // below.
  const model::Key ctrlShiftF{0x46, true, false, true};

  ASSERT_TRUE(command("set-shortcut", "find", R"({"code": 70, "ctrl": true, "shift": true})"));
  EXPECT_EQ(find(root->state.Shortcuts, "find").Key, ctrlShiftF);
  EXPECT_EQ(stored<Customisations>("shortcuts"), (Customisations{{"find", ctrlShiftF}}));
  expectEverywhere(root->state.Shortcuts);
  // The command came from the first window, yet the second window's host must know the chord too.
  EXPECT_EQ(hostOf(window(1)).shortcuts.at(browser::Key{0x46, true, false, true}), "find");

  // Cleared: no chord, customised, stored as null.
  ASSERT_TRUE(commandFrom(window(1), "set-shortcut", "reload", ""));
  EXPECT_FALSE(find(root->state.Shortcuts, "reload").Key);
  EXPECT_TRUE(find(root->state.Shortcuts, "reload").Customized);
  EXPECT_EQ(stored<Customisations>("shortcuts"),
            (Customisations{{"find", ctrlShiftF}, {"reload", std::nullopt}}));
  // The null has to be written out. An entry left out of the record means the default, as after a
  // reset, so reload would get its chord back when the record is next read.
  EXPECT_THAT(readFile(storeFolder / "shortcuts.json").value(),
              ::testing::HasSubstr("\"reload\": null"));
  expectEverywhere(root->state.Shortcuts);
  // Ctrl+R is the default chord of reload; once that is cleared, the host must let go of it.
  EXPECT_FALSE(hostOf(*root).shortcuts.contains(browser::Key{0x52, true, false, false}));

  ASSERT_TRUE(command("reset-shortcut", "find"));
  // Resetting one shortcut removes its entry and leaves the cleared reload as it is.
  EXPECT_EQ(stored<Customisations>("shortcuts"), (Customisations{{"reload", std::nullopt}}));
  expectEverywhere(root->state.Shortcuts);

  ASSERT_TRUE(command("reset-shortcuts"));
  EXPECT_THAT(stored<Customisations>("shortcuts"), IsEmpty());
  // With no customisations, model::Shortcuts gives the default list.
  EXPECT_EQ(root->state.Shortcuts, model::Shortcuts({}));
  expectEverywhere(model::Shortcuts({}));
}

TEST_F(ShortcutChanges, RefusedChangesLeaveEverythingAsItWas) {
  launchTwoWindows();
  // One accepted change comes first, so a refusal that fell back to the defaults would differ from
  // the saved copies below.
  ASSERT_TRUE(command("set-shortcut", "find", R"({"code": 118})"));  // F7
  const std::vector<model::Shortcut> before = root->state.Shortcuts;
  const std::string storedBefore = readFile(storeFolder / "shortcuts.json").value();
  const auto hostBefore = hostOf(window(1)).shortcuts;
  struct Case {
    const char* name;
    const char* id;
    const char* key;
    const char* message;
  };
  // The codes are decimal: 80 is P, 65 is A, 115 is F4 and 17 is the Ctrl key itself. The two
  // numbers out of range fail at different steps: 99999999999 does not fit and is refused while
  // the key is read, whereas -1 is read as a whole number and then refused as a key.
  for (const Case& c : {
           // F7 already belongs to find, so this answer also shows that the ID is checked before
           // the chord is looked for among the others.
           Case{"set-shortcut", "no-such", R"({"code": 118})", "Pembrel has no such shortcut"},
           Case{"set-shortcut", "", "", "Pembrel has no such shortcut"},
           Case{"reset-shortcut", "", "", "Pembrel has no such shortcut"},
           Case{"set-shortcut", "find", R"({"code": 80, "ctrl": true})",
                "Already used by \u201cOpen Tabs and History\u201d. Change or clear that shortcut "
                "first."},
           Case{"set-shortcut", "find", R"({"code": 65})",
                "Include Ctrl or Alt so typing still works normally."},
           Case{"set-shortcut", "find", R"({"code": 115, "alt": true})",
                "Windows uses this shortcut. Choose another shortcut."},
           Case{"set-shortcut", "find", R"({"code": 17, "ctrl": true})",
                "Choose a key with Ctrl or Alt, or a function key."},
           Case{"set-shortcut", "find", R"({"code": 99999999999, "ctrl": true})",
                "The shortcut key is not valid: \"code\": expected a whole number in range, "
                "found a number"},
           Case{"set-shortcut", "find", R"({"code": -1, "ctrl": true})",
                "Choose a key with Ctrl or Alt, or a function key."},
           Case{"set-shortcut", "find", R"({"code": "F", "ctrl": true})",
                "The shortcut key is not valid: \"code\": expected a whole number, found a text"},
           Case{"set-shortcut", "find", "[70]",
                "The shortcut key is not valid: expected a key, found a list"},
       }) {
    SCOPED_TRACE(std::string(c.name) + " " + c.id + " " + c.key);
    Result<std::string> refused = command(c.name, c.id, c.key);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.message);
  }
  // Text that is not JSON at all answers the JSON reader's sentence.
  Result<std::string> broken = command("set-shortcut", "find", "{code: 70");
  ASSERT_FALSE(broken);
  // The wording is the JSON reader's own, so only its presence is checked.
  EXPECT_FALSE(broken.error().message().empty());

  EXPECT_EQ(root->state.Shortcuts, before);
  EXPECT_EQ(window(1).state.Shortcuts, before);
  EXPECT_EQ(readFile(storeFolder / "shortcuts.json").value(), storedBefore);
  EXPECT_EQ(hostOf(window(1)).shortcuts, hostBefore);
}

TEST_F(ShortcutChanges, AStoreErrorChangesNoWindow) {
  launchTwoWindows();
  removeStored();
  Result<std::string> failed = command("set-shortcut", "find", R"({"code": 118})");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().message().empty());
  // F7 is accepted for find in the test above, so the failure here comes from the store. Windows
  // may change only once the record is written; otherwise they would show a chord that was never
  // saved.
  EXPECT_EQ(root->state.Shortcuts, model::Shortcuts({}));
  EXPECT_EQ(window(1).state.Shortcuts, model::Shortcuts({}));
}

TEST_F(ShortcutChanges, KeysPressedInPagesFollowTheNewChords) {
  launch(withTabs({savedTab("https://a.test/")}));
  const std::string tab = root->state.ActiveID;
  fakes::FakeHost& host = hostOf(*root);
  const browser::Key ctrlR{0x52, true, false, false};
  const browser::Key f7{118, false, false, false};

  // keyPress answers true when the chord is bound in the browser. Ctrl+R is bound by default;
  // after the command only F7 is, although the tab and its host stay the same.
  EXPECT_TRUE(host.keyPress(tab, ctrlR, false));
  ASSERT_TRUE(command("set-shortcut", "reload", R"({"code": 118})"));
  EXPECT_FALSE(host.keyPress(tab, ctrlR, false));
  EXPECT_TRUE(host.keyPress(tab, f7, false));
  // The action reaches the front end through queued work, which has to run before the event is
  // read. The event carries the ID of the action, not the key.
  shell.runPending();
  EXPECT_EQ(shellWindow(*root).last("browser:shortcut"), Json("reload"));
}

TEST(ShortcutLookup, FindsTheBoundActionAndStopsLoadingPagesWithEscape) {
  const std::map<browser::Key, std::string> bound = {
      {browser::Key{0x54, true, false, false}, "new-tab"},
      {browser::Key{0x54, true, false, true}, "reopen-tab"},
      {browser::Key{0x74, false, false, false}, "reload"},
  };
  // Here Escape is a chord in its own right, which must win over stopping the page.
  const std::map<browser::Key, std::string> escapeBound = {
      {browser::Key{27, false, false, false}, "find"}};
  struct Case {
    const char* name;
    const std::map<browser::Key, std::string>& shortcuts;
    browser::Key pressed;
    bool loading;
    const char* action;
  };
  // A chord matches only with exactly its own modifiers: Ctrl+T gives new-tab, while Ctrl+Alt+T
  // and T alone give an empty text, meaning no action. Escape stops a page only when pressed
  // alone, while the page loads and with no binding of its own.
  for (const Case& c : {
           Case{"bound chord", bound, {0x54, true, false, false}, false, "new-tab"},
           Case{"with Shift too", bound, {0x54, true, false, true}, false, "reopen-tab"},
           Case{"with Alt too", bound, {0x54, true, true, false}, false, ""},
           Case{"without modifier", bound, {0x54, false, false, false}, false, ""},
           Case{"function key", bound, {0x74, false, false, false}, true, "reload"},
           Case{"Escape while loading", bound, {27, false, false, false}, true, "stop"},
           Case{"Escape on a loaded page", bound, {27, false, false, false}, false, ""},
           Case{"Shift+Escape while loading", bound, {27, false, false, true}, true, ""},
           Case{"Ctrl+Escape while loading", bound, {27, true, false, false}, true, ""},
           Case{"Escape bound", escapeBound, {27, false, false, false}, true, "find"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(browser::shortcutAction(c.shortcuts, c.pressed, c.loading), c.action);
  }
}

}  // namespace
}  // namespace pembrel::testing
