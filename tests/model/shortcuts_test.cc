/*
 * Checks the shortcut list from its defaults through edits to the customisations that are stored.
 * Shortcuts builds a list from stored customisations, SetShortcut and ResetShortcut return a
 * changed list or an error, and customisations reduces a list to what differs from the defaults.
 * Tests chain these calls, feeding each result into the next. Error messages are compared word for
 * word, so a change of wording has to be made here too.
 */
#include "model/shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pembrel::model {
namespace {

// The flags follow the code in the order Ctrl, Alt, Shift, which the brace-initialised keys in the
// tests below rely on as well.
constexpr Key ctrl(int code) {
  return Key{code, true, false, false};
}

// The result refers into the list passed in, so it is valid only as long as that list lives.
const Shortcut& find(const std::vector<Shortcut>& list, std::string_view id) {
  for (const Shortcut& shortcut : list) {
    if (shortcut.ID == id) {
      return shortcut;
    }
  }
  ADD_FAILURE() << "no shortcut " << id;
  // A miss has already been recorded as a failure. The static empty shortcut gives the reference
  // something that outlives the call, so the test can go on.
  static const Shortcut none;
  return none;
}

// The message names the title of the shortcut that holds the chord, not its ID, and puts it in
// curly quotes.
std::string usedBy(const std::string& title) {
  return "Already used by \u201C" + title + "\u201D. Change or clear that shortcut first.";
}

std::vector<Shortcut> set(const std::vector<Shortcut>& list, std::string_view id,
                          std::optional<Key> key) {
  Result<std::vector<Shortcut>> changed = SetShortcut(list, id, key);
  // The text after << is evaluated only when the expectation fails, so error() is not called on a
  // successful result. On failure the helper hands back the unchanged list and the test continues.
  EXPECT_TRUE(changed.ok()) << changed.error().message();
  return changed.ok() ? changed.value() : list;
}

TEST(Shortcuts, DefaultListInTableOrder) {
  const std::vector<std::string> ids = {
      "new-window",
      "new-tab",
      "new-private-tab",
      "open-tabs",
      "open-address",
      "open-tabs-alternate",
      "history",
      "history-alternate",
      "downloads",
      "close-tab",
      "reopen-tab",
      "back",
      "forward",
      "next-tab",
      "previous-tab",
      "toggle-sidebar",
      "toggle-sidebar-alternate",
      "select-tab-1",
      "select-tab-2",
      "select-tab-3",
      "select-tab-4",
      "select-tab-5",
      "select-tab-6",
      "select-tab-7",
      "select-tab-8",
      "select-tab-9",
      "reload",
      "reload-alternate",
      "print",
      "find",
      "zoom-in",
      "zoom-in-alternate",
      "zoom-out",
      "zoom-out-alternate",
      "zoom-reset",
      "source",
      "devtools",
      "settings",
      "check-updates",
  };
  const std::vector<Shortcut> list = Shortcuts({});
  // Must stop the test on a mismatch, because the loop uses positions in the list to index the
  // expected IDs.
  ASSERT_EQ(list.size(), 39u);
  EXPECT_EQ(list, DefaultShortcuts());
  std::set<std::string> groups;
  for (size_t at = 0; at < list.size(); ++at) {
    EXPECT_EQ(list[at].ID, ids[at]);
    EXPECT_FALSE(list[at].Customized) << list[at].ID;
    ASSERT_TRUE(list[at].Key.has_value()) << list[at].ID;
    // Defaults have to satisfy the same rule as chords chosen by the user. Otherwise SetShortcut
    // would refuse to bind a shortcut to its own default.
    EXPECT_TRUE(checkKey(*list[at].Key).ok()) << list[at].ID;
    groups.insert(list[at].Group);
  }
  EXPECT_EQ(groups, (std::set<std::string>{"Tabs and Navigation", "Page", "App and Window"}));
  EXPECT_EQ(find(list, "new-tab").Action, "new-tab");
  // ID and Action are separate. Entries with their own IDs and chords can lead to one action, as
  // both "open-tabs" entries lead to "open-address", so an action does not identify a single
  // entry.
  EXPECT_EQ(find(list, "open-tabs").Action, "open-address");
  EXPECT_EQ(find(list, "open-tabs-alternate").Action, "open-address");
  EXPECT_EQ(find(list, "history-alternate").Action, "history");
  EXPECT_EQ(find(list, "zoom-out-alternate").Action, "zoom-out");
  EXPECT_EQ(find(list, "select-tab-7").Title, "Switch to Tab 7");
  EXPECT_EQ(find(list, "select-tab-7").Key, ctrl(0x37));
  // Ctrl with 0x30 already belongs to "toggle-sidebar-alternate", so this entry adds Alt to the
  // same key code.
  EXPECT_EQ(find(list, "zoom-reset").Key, (Key{0x30, true, true, false}));
  EXPECT_EQ(find(list, "toggle-sidebar-alternate").Key, ctrl(0x30));
  EXPECT_EQ(find(list, "previous-tab").Key, (Key{0x09, true, false, true}));
  EXPECT_EQ(find(list, "back").Key, (Key{0x25, false, true, false}));
  EXPECT_EQ(find(list, "devtools").Key, (Key{0x7B, false, false, false}));
  EXPECT_EQ(find(list, "settings").Key, ctrl(0xBC));
  EXPECT_EQ(find(list, "settings").Group, "App and Window");
  EXPECT_EQ(find(list, "reload-alternate").Title, "Reload (Alternate)");
}

TEST(Shortcuts, NoTwoDefaultsShareAChord) {
  const std::vector<Shortcut>& list = DefaultShortcuts();
  for (size_t a = 0; a < list.size(); ++a) {
    // keyUsed leaves out the entry whose ID it is given, so a shortcut does not clash with itself
    // and success means that no other entry has the chord.
    EXPECT_TRUE(keyUsed(list, list[a].ID, *list[a].Key).ok()) << list[a].ID;
  }
}

// Three rules apply. The code must lie between 1 and 254 and not be a modifier key such as 16 or
// 17, even when Ctrl is held. A few Alt chords are reserved, but adding Ctrl frees them, as with
// Ctrl + Alt + F4. Any other key needs Ctrl or Alt unless it is F1 to F24, codes 0x70 to 0x87;
// Shift alone does not count.
TEST(CheckKey, RefusesModifiersReservedChordsAndPlainKeys) {
  const std::string chooseKey = "Choose a key with Ctrl or Alt, or a function key.";
  const std::string windowsUses = "Windows uses this shortcut. Choose another shortcut.";
  const std::string includeCtrl = "Include Ctrl or Alt so typing still works normally.";
  struct Case {
    Key key;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {Key{'A', false, false, true}, includeCtrl},  // Shift + A
      {Key{'A'}, includeCtrl},
      {Key{0x24}, includeCtrl},                      // Home
      {Key{136}, includeCtrl},                       // just past F24
      {Key{0x73, false, true, false}, windowsUses},  // Alt + F4
      {Key{0x09, false, true, false}, windowsUses},  // Alt + Tab
      {Key{0x09, false, true, true}, windowsUses},   // Alt + Shift + Tab
      {Key{0x1B, false, true, false}, windowsUses},  // Alt + Escape
      {Key{0x20, false, true, false}, windowsUses},  // Alt + Space
      {Key{0, true}, chooseKey},
      {Key{255, true}, chooseKey},
      {Key{-1, true}, chooseKey},
      {Key{16, true}, chooseKey},
      {Key{17, true}, chooseKey},
      {Key{18, false, true}, chooseKey},
      {Key{91, true}, chooseKey},
      {Key{93, true}, chooseKey},
      {Key{160, true}, chooseKey},
      {Key{165, false, true}, chooseKey},
      {Key{0x76}, ""},                      // F7
      {Key{0x70}, ""},                      // F1
      {Key{0x87, false, false, true}, ""},  // Shift + F24
      {Key{0x09, true, true, false}, ""},   // Ctrl + Alt + Tab
      {Key{0x73, true, true, false}, ""},   // Ctrl + Alt + F4
      {Key{'A', false, true, false}, ""},
      {Key{19, true}, ""},  // Ctrl + Pause
      {Key{254, true}, ""},
      {Key{1, false, true}, ""},
  };
  for (const Case& c : cases) {
    // Adds the chord to every failure message in this round, since the expectations themselves do
    // not say which case they belong to.
    SCOPED_TRACE(std::to_string(c.key.Code) + (c.key.Ctrl ? " ctrl" : "") +
                 (c.key.Alt ? " alt" : "") + (c.key.Shift ? " shift" : ""));
    const Status checked = checkKey(c.key);
    if (c.message.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().message();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().message(), c.message);
    }
  }
}

// The ID is checked even when the request only clears a chord, as the second case shows. A chord
// must also be valid and free: F5 alone is acceptable as a function key but is still refused,
// because "Reload (Alternate)" has it.
TEST(SetShortcut, RefusesUnknownShortcutsBadChordsAndChordsInUse) {
  const std::vector<Shortcut> list = Shortcuts({});
  struct Case {
    std::string id;
    std::optional<Key> key;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"teleport", ctrl('Q'), "Pembrel has no such shortcut"},
      {"teleport", std::nullopt, "Pembrel has no such shortcut"},
      {"find", Key{'Q'}, "Include Ctrl or Alt so typing still works normally."},
      {"find", Key{0x73, false, true, false},
       "Windows uses this shortcut. Choose another shortcut."},
      {"find", ctrl(17), "Choose a key with Ctrl or Alt, or a function key."},
      {"find", ctrl('P'), usedBy("Open Tabs and History")},
      {"find", Key{0x74}, usedBy("Reload (Alternate)")},
      {"find", ctrl(0x30), usedBy("Show or Hide Sidebar (Alternate)")},
  };
  for (const Case& c : cases) {
    const Result<std::vector<Shortcut>> changed = SetShortcut(list, c.id, c.key);
    ASSERT_FALSE(changed.ok()) << c.id;
    EXPECT_EQ(changed.error().message(), c.message);
  }
  // None of the refused calls may have altered the list they were given.
  EXPECT_EQ(list, Shortcuts({}));
}

// In the stored form a missing entry means the default applies, while an entry without a key means
// the chord was cleared on purpose. Clearing "reload" therefore has to appear in customisations,
// or the default would return at the next load.
TEST(SetShortcut, BindsAndClearsOneShortcut) {
  const std::vector<Shortcut> defaults = Shortcuts({});
  const std::vector<Shortcut> bound = set(defaults, "find", Key{'F', true, false, true});
  EXPECT_EQ(find(bound, "find").Key, (Key{'F', true, false, true}));
  EXPECT_TRUE(find(bound, "find").Customized);
  EXPECT_EQ(customisations(bound), (Customisations{{"find", Key{'F', true, false, true}}}));
  EXPECT_EQ(find(defaults, "find").Key, ctrl('F'));  // the argument is left alone

  const std::vector<Shortcut> cleared = set(bound, "reload", std::nullopt);
  EXPECT_FALSE(find(cleared, "reload").Key.has_value());
  EXPECT_TRUE(find(cleared, "reload").Customized);
  EXPECT_EQ(customisations(cleared),
            (Customisations{{"find", Key{'F', true, false, true}}, {"reload", std::nullopt}}));

  // A cleared chord is free for others.
  const std::vector<Shortcut> taken = set(cleared, "source", ctrl('R'));
  EXPECT_EQ(find(taken, "source").Key, ctrl('R'));
  EXPECT_FALSE(find(taken, "reload").Key.has_value());
}

// Customized depends on whether the chord differs from the default, not on whether the shortcut
// was ever edited. Setting the default chord by hand therefore has the same effect as a reset and
// leaves nothing to store.
TEST(SetShortcut, TheDefaultChordMakesAShortcutADefaultAgain) {
  const std::vector<Shortcut> customised = set(Shortcuts({}), "print", Key{'P', true, true});
  ASSERT_TRUE(find(customised, "print").Customized);
  const std::vector<Shortcut> back = set(customised, "print", Key{'P', true, false, true});
  EXPECT_FALSE(find(back, "print").Customized);
  EXPECT_TRUE(customisations(back).empty());
  EXPECT_EQ(back, Shortcuts({}));
  // Binding a shortcut to the chord it already has is no conflict with itself.
  EXPECT_EQ(set(Shortcuts({}), "find", ctrl('F')), Shortcuts({}));
}

// The order of resets matters once a default chord has been given away. "find" holds Ctrl + P, the
// default of "open-tabs", so resetting "open-tabs" first is refused rather than taking the chord
// from "find".
TEST(SetShortcut, AClearedShortcutStaysClearedAndCannotBeResetOverATakenChord) {
  std::vector<Shortcut> list = set(Shortcuts({}), "open-tabs", std::nullopt);
  list = set(list, "find", ctrl('P'));
  EXPECT_FALSE(find(list, "open-tabs").Key.has_value());
  EXPECT_EQ(find(list, "find").Key, ctrl('P'));

  const Result<std::vector<Shortcut>> reset = ResetShortcut(list, "open-tabs");
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().message(), usedBy("Find in Page"));

  // Once "find" is reset, "open-tabs" can have its chord back.
  list = ResetShortcut(list, "find").value();
  EXPECT_EQ(find(list, "find").Key, ctrl('F'));
  list = ResetShortcut(list, "open-tabs").value();
  EXPECT_EQ(list, Shortcuts({}));
}

// Loading is more lenient than editing. Where SetShortcut refuses a chord in use, a stored
// customisation wins over another shortcut's default, and unusable or unknown entries are skipped
// without an error.
TEST(Shortcuts, StoredCustomisationsApply) {
  const Customisations stored = {
      {"back", ctrl('N')},                  // takes the chord of "new-window"
      {"devtools", std::nullopt},           // cleared
      {"find", Key{'F'}},                   // unusable chord: the default applies
      {"teleport", ctrl('Q')},              // unknown: ignored
      {"zoom-in", Key{0x74, false, true}},  // Alt + F5
  };
  const std::vector<Shortcut> list = Shortcuts(stored);
  ASSERT_EQ(list.size(), 39u);
  EXPECT_EQ(find(list, "back").Key, ctrl('N'));
  EXPECT_TRUE(find(list, "back").Customized);
  // No key has two meanings, told apart by Customized. "new-window" merely lost its chord to
  // "back" and stays uncustomised, while "devtools" was cleared on purpose and is marked.
  EXPECT_FALSE(find(list, "new-window").Key.has_value());
  EXPECT_FALSE(find(list, "new-window").Customized);
  EXPECT_FALSE(find(list, "devtools").Key.has_value());
  EXPECT_TRUE(find(list, "devtools").Customized);
  EXPECT_EQ(find(list, "find").Key, ctrl('F'));
  EXPECT_FALSE(find(list, "find").Customized);
  EXPECT_EQ(find(list, "reload-alternate").Key, Key{0x74});  // F5 alone is another chord
  // Three of the five stored entries come back. The rejected chord for "find" and the unknown ID
  // are gone, and the loss suffered by "new-window" is not written down, so it lasts only as long
  // as its cause.
  EXPECT_EQ(customisations(list), (Customisations{{"back", ctrl('N')},
                                                  {"devtools", std::nullopt},
                                                  {"zoom-in", Key{0x74, false, true}}}));

  // Resetting "back" gives "new-window" its chord again.
  const std::vector<Shortcut> reset = ResetShortcut(list, "back").value();
  EXPECT_EQ(find(reset, "back").Key, (Key{0x25, false, true, false}));
  // "new-window" needs no reset of its own: its default applies again as soon as no customisation
  // claims Ctrl + N.
  EXPECT_EQ(find(reset, "new-window").Key, ctrl('N'));
}

// An unknown ID gives an error with the same wording as in SetShortcut, not an unchanged list.
TEST(ResetShortcut, RefusesUnknownShortcuts) {
  const Result<std::vector<Shortcut>> reset = ResetShortcut(Shortcuts({}), "teleport");
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().message(), "Pembrel has no such shortcut");
}

}  // namespace
}  // namespace pembrel::model
