// The preview's stand-in for the controller's shortcut table and chord rules, so that the
// shortcuts page can be tried in an ordinary browser.
import type { Key, Shortcut } from "../state/types";

type Row = [id: string, action: string, title: string, group: string, key: Key];

const TABS = "Tabs and Navigation";
const PAGE = "Page";
const APP = "App and Window";
const ctrl = (code: number, more: Partial<Key> = {}): Key => ({ code, ctrl: true, ...more });

const DEFAULT_ROWS: Row[] = [
  ["new-window", "", "New Window", TABS, ctrl(0x4e)],
  ["new-tab", "", "New Tab", TABS, ctrl(0x54)],
  ["new-private-tab", "", "New Private Tab", TABS, ctrl(0x4e, { shift: true })],
  ["open-tabs", "open-address", "Open Tabs and History", TABS, ctrl(0x50)],
  ["open-address", "", "Open Location", TABS, ctrl(0x4c)],
  ["open-tabs-alternate", "open-address", "Open Tabs and History (Alternate)", TABS, ctrl(0x4f)],
  ["history", "", "Show History", TABS, ctrl(0x48)],
  ["history-alternate", "history", "Show History (Alternate)", TABS, ctrl(0x59)],
  ["downloads", "", "Show Downloads", TABS, ctrl(0x4a)],
  ["close-tab", "", "Close Tab", TABS, ctrl(0x57)],
  ["reopen-tab", "", "Reopen Last Closed Tab", TABS, ctrl(0x54, { shift: true })],
  ["back", "", "Back", TABS, { code: 0x25, alt: true }],
  ["forward", "", "Forward", TABS, { code: 0x27, alt: true }],
  ["next-tab", "", "Next Tab", TABS, ctrl(0x09)],
  ["previous-tab", "", "Previous Tab", TABS, ctrl(0x09, { shift: true })],
  ["toggle-sidebar", "", "Show or Hide Sidebar", TABS, ctrl(0x42)],
  ["toggle-sidebar-alternate", "toggle-sidebar", "Show or Hide Sidebar (Alternate)", TABS, ctrl(0x30)],
  ...Array.from(
    { length: 9 },
    (_, i): Row => [`select-tab-${i + 1}`, "", `Switch to Tab ${i + 1}`, TABS, ctrl(0x31 + i)],
  ),
  ["reload", "", "Reload", PAGE, ctrl(0x52)],
  ["reload-alternate", "reload", "Reload (Alternate)", PAGE, { code: 0x74 }],
  ["print", "", "Print", PAGE, ctrl(0x50, { shift: true })],
  ["find", "", "Find in Page", PAGE, ctrl(0x46)],
  ["zoom-in", "", "Zoom In", PAGE, ctrl(0xbb)],
  ["zoom-in-alternate", "zoom-in", "Zoom In (Alternate)", PAGE, ctrl(0x6b)],
  ["zoom-out", "", "Zoom Out", PAGE, ctrl(0xbd)],
  ["zoom-out-alternate", "zoom-out", "Zoom Out (Alternate)", PAGE, ctrl(0x6d)],
  ["zoom-reset", "", "Reset Zoom", PAGE, ctrl(0x30, { alt: true })],
  ["source", "", "View Source", PAGE, ctrl(0x49)],
  ["devtools", "", "Developer Tools", PAGE, { code: 0x7b }],
  ["settings", "", "Settings", APP, ctrl(0xbc)],
  ["check-updates", "", "Check for Updates", APP, ctrl(0x55)],
];

const NO_SUCH_SHORTCUT = "Pembrel has no such shortcut";

/** Customisations: shortcut id to its chord, or null when the user cleared it. */
type Customisations = Map<string, Key | null>;

const sameKey = (a: Key | undefined | null, b: Key | undefined | null) =>
  !!a && !!b && a.code === b.code && !!a.ctrl === !!b.ctrl && !!a.alt === !!b.alt && !!a.shift === !!b.shift;

const copyKey = (key: Key): Key => ({
  code: key.code,
  ...(key.ctrl ? { ctrl: true } : {}),
  ...(key.alt ? { alt: true } : {}),
  ...(key.shift ? { shift: true } : {}),
});

/** Why a chord cannot be bound, or "" when it can. Shift plays no part. */
export function chordError(key: Key): string {
  const code = key.code;
  if (
    code < 1 ||
    code > 254 ||
    (code >= 16 && code <= 18) ||
    (code >= 91 && code <= 93) ||
    (code >= 160 && code <= 165)
  ) {
    return "Choose a key with Ctrl or Alt, or a function key.";
  }
  if (key.alt && !key.ctrl && [9, 27, 32, 115].includes(code))
    return "Windows uses this shortcut. Choose another shortcut.";
  if (key.ctrl || key.alt || (code >= 112 && code <= 135)) return "";
  return "Include Ctrl or Alt so typing still works normally.";
}

function keyUsedError(list: readonly Shortcut[], id: string, key: Key): string {
  const holder = list.find((shortcut) => shortcut.id !== id && sameKey(shortcut.key, key));
  return holder ? `Already used by “${holder.title}”. Change or clear that shortcut first.` : "";
}

/** The full list in table order with the customisations applied. */
export function buildShortcuts(customisations: Customisations = new Map()): Shortcut[] {
  const usable = (key: Key | null | undefined): key is Key | null => key === null || (!!key && !chordError(key));
  const taken = [...customisations.values()].filter((key): key is Key => !!key && usable(key));
  return DEFAULT_ROWS.map(([id, action, title, group, key]) => {
    const shortcut: Shortcut = { id, action: action || id, title, group };
    const custom = customisations.get(id);
    if (customisations.has(id) && usable(custom)) {
      if (custom) shortcut.key = copyKey(custom);
      shortcut.customized = true;
    } else if (!taken.some((chord) => sameKey(chord, key))) {
      shortcut.key = copyKey(key);
    }
    return shortcut;
  });
}

function customisationsOf(list: readonly Shortcut[]): Customisations {
  return new Map(list.filter((shortcut) => shortcut.customized).map((shortcut) => [shortcut.id, shortcut.key ?? null]));
}

function defaultKey(id: string): Key {
  const row = DEFAULT_ROWS.find(([rowId]) => rowId === id);
  if (!row) throw new Error(NO_SUCH_SHORTCUT);
  return row[4];
}

/** Binds a shortcut to a chord, or clears it with null; throws an error with the refusal's message. */
export function setShortcut(list: readonly Shortcut[], id: string, key: Key | null): Shortcut[] {
  const customisations = customisationsOf(list);
  const fallback = defaultKey(id);
  if (key) {
    const error = chordError(key) || keyUsedError(list, id, key);
    if (error) throw new Error(error);
  }
  if (key && sameKey(key, fallback)) customisations.delete(id);
  else customisations.set(id, key);
  return buildShortcuts(customisations);
}

/** Gives a shortcut its default chord back, unless another shortcut holds that chord now. */
export function resetShortcut(list: readonly Shortcut[], id: string): Shortcut[] {
  const fallback = defaultKey(id);
  const error = keyUsedError(list, id, fallback);
  if (error) throw new Error(error);
  const customisations = customisationsOf(list);
  customisations.delete(id);
  return buildShortcuts(customisations);
}
