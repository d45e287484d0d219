/*
 * Holds the table of default keyboard shortcuts and works out the list in effect once the user's
 * changes are laid over it. The table is built once and then only read. An edit turns the current
 * list back into a map of changes, alters one entry of that map and rebuilds the whole list from
 * the defaults. SetShortcut and ResetShortcut check the request against the current list first, so
 * a refused edit returns an error and leaves the caller's list as it was. Nothing but the table is
 * kept here, so the caller has to store the list it gets back.
 */
#include "model/shortcuts.h"

#include <algorithm>
#include <set>
#include <utility>

namespace pembrel::model {

namespace {

constexpr std::string_view kTabsGroup = "Tabs and Navigation";
constexpr std::string_view kPageGroup = "Page";
constexpr std::string_view kAppGroup = "App and Window";

// Windows virtual-key codes.
constexpr int kTab = 0x09;
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kLeft = 0x25;
constexpr int kRight = 0x27;
constexpr int kKeypadPlus = 0x6B;
constexpr int kKeypadMinus = 0x6D;
constexpr int kF1 = 0x70;
constexpr int kF4 = 0x73;
constexpr int kF5 = 0x74;
constexpr int kF12 = 0x7B;
constexpr int kF24 = 0x87;
constexpr int kPlus = 0xBB;
constexpr int kComma = 0xBC;
constexpr int kMinus = 0xBD;

// Letters and digits can be passed as characters because their virtual-key codes equal the
// upper-case ASCII values. A lower-case 'n' would be 110, which is the keypad's decimal key.
constexpr Key ctrl(int code) {
  return Key{code, true, false, false};
}
constexpr Key ctrlShift(int code) {
  return Key{code, true, false, true};
}
constexpr Key alt(int code) {
  return Key{code, false, true, false};
}
constexpr Key plain(int code) {
  return Key{code, false, false, false};
}

Shortcut row(std::string id, std::string action, std::string title, std::string_view group,
             Key key) {
  if (action.empty()) {
    // The copy has to be made before the return below moves id away. An alternate row passes
    // another row's ID instead, so "history-alternate" and "history" both carry the action
    // "history".
    action = id;
  }
  return Shortcut{std::move(id), std::move(action), std::move(title), std::string(group), key,
                  false};
}

// No two rows may share an ID or a chord. findDefault stops at the first matching ID, and
// Shortcuts compares default chords only with customised ones, so two defaults on one chord would
// go unnoticed.
std::vector<Shortcut> buildDefaults() {
  std::vector<Shortcut> table = {
      row("new-window", "", "New Window", kTabsGroup, ctrl('N')),
      row("new-tab", "", "New Tab", kTabsGroup, ctrl('T')),
      row("new-private-tab", "", "New Private Tab", kTabsGroup, ctrlShift('N')),
      row("open-tabs", "open-address", "Open Tabs and History", kTabsGroup, ctrl('P')),
      row("open-address", "", "Open Location", kTabsGroup, ctrl('L')),
      row("open-tabs-alternate", "open-address", "Open Tabs and History (Alternate)", kTabsGroup,
          ctrl('O')),
      row("history", "", "Show History", kTabsGroup, ctrl('H')),
      row("history-alternate", "history", "Show History (Alternate)", kTabsGroup, ctrl('Y')),
      row("downloads", "", "Show Downloads", kTabsGroup, ctrl('J')),
      row("close-tab", "", "Close Tab", kTabsGroup, ctrl('W')),
      row("reopen-tab", "", "Reopen Last Closed Tab", kTabsGroup, ctrlShift('T')),
      row("back", "", "Back", kTabsGroup, alt(kLeft)),
      row("forward", "", "Forward", kTabsGroup, alt(kRight)),
      row("next-tab", "", "Next Tab", kTabsGroup, ctrl(kTab)),
      row("previous-tab", "", "Previous Tab", kTabsGroup, ctrlShift(kTab)),
      row("toggle-sidebar", "", "Show or Hide Sidebar", kTabsGroup, ctrl('B')),
      row("toggle-sidebar-alternate", "toggle-sidebar", "Show or Hide Sidebar (Alternate)",
          kTabsGroup, ctrl('0')),
  };
  // For n = 3 this adds "select-tab-3" on '0' + 3, which is the key '3'. Zero is left out because
  // Ctrl+0 already belongs to the alternate sidebar row, which is also why Reset Zoom below needs
  // Alt as well.
  for (int n = 1; n <= 9; ++n) {
    const std::string number = std::to_string(n);
    table.push_back(
        row("select-tab-" + number, "", "Switch to Tab " + number, kTabsGroup, ctrl('0' + n)));
  }
  const std::vector<Shortcut> rest = {
      row("reload", "", "Reload", kPageGroup, ctrl('R')),
      row("reload-alternate", "reload", "Reload (Alternate)", kPageGroup, plain(kF5)),
      row("print", "", "Print", kPageGroup, ctrlShift('P')),
      row("find", "", "Find in Page", kPageGroup, ctrl('F')),
      row("zoom-in", "", "Zoom In", kPageGroup, ctrl(kPlus)),
      row("zoom-in-alternate", "zoom-in", "Zoom In (Alternate)", kPageGroup, ctrl(kKeypadPlus)),
      row("zoom-out", "", "Zoom Out", kPageGroup, ctrl(kMinus)),
      row("zoom-out-alternate", "zoom-out", "Zoom Out (Alternate)", kPageGroup, ctrl(kKeypadMinus)),
      row("zoom-reset", "", "Reset Zoom", kPageGroup, Key{'0', true, true, false}),
      row("source", "", "View Source", kPageGroup, ctrl('I')),
      row("devtools", "", "Developer Tools", kPageGroup, plain(kF12)),
      row("settings", "", "Settings", kAppGroup, ctrl(kComma)),
      row("check-updates", "", "Check for Updates", kAppGroup, ctrl('U')),
  };
  table.insert(table.end(), rest.begin(), rest.end());
  return table;
}

// The result points into the static table, so it stays valid after the call; it is null for an
// unknown ID.
const Shortcut* findDefault(std::string_view id) {
  const auto& defaults = DefaultShortcuts();
  const auto found = std::find_if(defaults.begin(), defaults.end(),
                                  [&](const Shortcut& shortcut) { return shortcut.ID == id; });
  return found == defaults.end() ? nullptr : &*found;
}

// Codes 16 to 18 are Shift, Ctrl and Alt, 160 to 165 their left and right variants, and 91 to 93
// the Windows and menu keys.
bool isModifierOrSystemKey(int code) {
  return (code >= 16 && code <= 18) || (code >= 91 && code <= 93) || (code >= 160 && code <= 165);
}

Error noSuchShortcut() {
  return Error("Pembrel has no such shortcut");
}

}  // namespace

const std::vector<Shortcut>& DefaultShortcuts() {
  static const std::vector<Shortcut> defaults = buildDefaults();
  return defaults;
}

Status checkKey(const Key& key) {
  if (key.Code < 1 || key.Code > 254 || isModifierOrSystemKey(key.Code)) {
    return Error("Choose a key with Ctrl or Alt, or a function key.");
  }
  // Only Alt without Ctrl is refused for these keys: Alt+F4 and Alt+Shift+Tab fail, while
  // Ctrl+Tab, the default for Next Tab, passes.
  const bool reservedAltKey =
      key.Code == kTab || key.Code == kEscape || key.Code == kSpace || key.Code == kF4;
  if (key.Alt && !key.Ctrl && reservedAltKey) {
    return Error("Windows uses this shortcut. Choose another shortcut.");
  }
  // Shift alone does not count as a modifier here, so Shift+A is refused but Shift+F5 is accepted.
  if (key.Ctrl || key.Alt || (key.Code >= kF1 && key.Code <= kF24)) {
    return {};
  }
  return Error("Include Ctrl or Alt so typing still works normally.");
}

Status keyUsed(const std::vector<Shortcut>& list, std::string_view id, const Key& key) {
  for (const Shortcut& shortcut : list) {
    // Skipping the shortcut's own entry lets it be bound again to the chord it already has. A
    // shortcut without a chord never matches.
    if (shortcut.ID != id && shortcut.Key == key) {
      return Error("Already used by \u201C" + shortcut.Title +
                   "\u201D. Change or clear that shortcut first.");
    }
  }
  return {};
}

std::vector<Shortcut> Shortcuts(const Customisations& customisations) {
  // Tells three cases apart: a null pointer means there is no change to apply, a pointer to an
  // empty optional means the user cleared the shortcut, and a pointer to a filled one gives the
  // new chord.
  const auto usable = [&](const std::string& id) -> const std::optional<Key>* {
    const auto found = customisations.find(id);
    if (found == customisations.end()) {
      return nullptr;
    }
    const std::optional<Key>& key = found->second;
    return !key || checkKey(*key) ? &key : nullptr;
  };
  const auto& defaults = DefaultShortcuts();
  // The customised chords are gathered in a pass of their own because the shortcut that takes a
  // chord may come later in the list than the default that loses it. With "find" set to Ctrl+T,
  // "new-tab" comes first and must still give up Ctrl+T.
  std::vector<Key> taken;
  for (const Shortcut& shortcut : defaults) {
    if (const std::optional<Key>* key = usable(shortcut.ID); key && *key) {
      taken.push_back(**key);
    }
  }
  std::vector<Shortcut> list = defaults;
  for (Shortcut& shortcut : list) {
    if (const std::optional<Key>* key = usable(shortcut.ID)) {
      shortcut.Key = *key;
      shortcut.Customized = true;
    } else if (std::find(taken.begin(), taken.end(), shortcut.Key) != taken.end()) {
      // Customized stays false, so this loss is not recorded as a change by the user, and the
      // default chord returns on a rebuild in which no customised shortcut holds it.
      shortcut.Key.reset();
    }
  }
  return list;
}

Customisations customisations(const std::vector<Shortcut>& list) {
  Customisations result;
  for (const Shortcut& shortcut : list) {
    if (shortcut.Customized) {
      result[shortcut.ID] = shortcut.Key;
    }
  }
  return result;
}

Result<std::vector<Shortcut>> SetShortcut(const std::vector<Shortcut>& current, std::string_view id,
                                          std::optional<Key> key) {
  Customisations changes = customisations(current);
  const Shortcut* fallback = findDefault(id);
  if (fallback == nullptr) {
    return noSuchShortcut();
  }
  if (key) {
    if (Status checked = checkKey(*key); !checked) {
      return checked.error();
    }
    if (Status free = keyUsed(current, id, *key); !free) {
      return free.error();
    }
  }
  // The entry is erased rather than stored, so the shortcut is no longer marked as customised. A
  // cleared shortcut is stored with an empty chord, since a missing entry would bring the default
  // back.
  if (key && key == fallback->Key) {
    changes.erase(fallback->ID);
  } else {
    changes[fallback->ID] = key;
  }
  return Shortcuts(changes);
}

Result<std::vector<Shortcut>> ResetShortcut(const std::vector<Shortcut>& current,
                                            std::string_view id) {
  const Shortcut* fallback = findDefault(id);
  if (fallback == nullptr) {
    return noSuchShortcut();
  }
  // The default chord may have been given away meanwhile. If "reload" moves to Ctrl+G and "find"
  // then takes Ctrl+R, resetting "reload" fails until "find" lets go of Ctrl+R.
  if (fallback->Key) {
    if (Status free = keyUsed(current, id, *fallback->Key); !free) {
      return free.error();
    }
  }
  Customisations changes = customisations(current);
  changes.erase(fallback->ID);
  return Shortcuts(changes);
}

}  // namespace pembrel::model
