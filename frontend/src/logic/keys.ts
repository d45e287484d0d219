import type { Key, Shortcut } from "../state/types";

const NAMED_KEYS: Record<number, string> = {
  8: "Backspace",
  9: "Tab",
  13: "Enter",
  27: "Esc",
  32: "Space",
  33: "Page Up",
  34: "Page Down",
  35: "End",
  36: "Home",
  37: "←",
  38: "↑",
  39: "→",
  40: "↓",
  45: "Insert",
  46: "Delete",
  106: "Num *",
  107: "Num +",
  109: "Num −",
  110: "Num .",
  111: "Num /",
  186: ";",
  187: "=",
  188: ",",
  189: "−",
  190: ".",
  191: "/",
  192: "`",
  219: "[",
  220: "\\",
  221: "]",
  222: "'",
};

export function keyName(code: number): string {
  if (NAMED_KEYS[code]) return NAMED_KEYS[code];
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) return String.fromCharCode(code);
  if (code >= 96 && code <= 105) return `Num ${code - 96}`;
  if (code >= 112 && code <= 135) return `F${code - 111}`;
  return `Key ${code}`;
}

/** "Ctrl Alt Shift K": the modifiers held, in this order, then the key's name. */
export function keyText(key: Key): string {
  const parts: string[] = [];
  if (key.ctrl) parts.push("Ctrl");
  if (key.alt) parts.push("Alt");
  if (key.shift) parts.push("Shift");
  parts.push(keyName(key.code));
  return parts.join(" ");
}

/** The binding shown for an action: the shortcut named like it, else the first with that action. */
export function bindingFor(shortcuts: readonly Shortcut[], action: string): Key | undefined {
  const bound = shortcuts.filter((shortcut) => shortcut.action === action && shortcut.key);
  return (bound.find((shortcut) => shortcut.id === action) ?? bound[0])?.key;
}

export function shortcutText(shortcuts: readonly Shortcut[], action: string): string | undefined {
  const key = bindingFor(shortcuts, action);
  return key ? keyText(key) : undefined;
}

/** A label followed by " (key text)" when the action has a key binding. */
export function withShortcut(label: string, shortcuts: readonly Shortcut[], action: string): string {
  const text = shortcutText(shortcuts, action);
  return text ? `${label} (${text})` : label;
}

export interface KeyPress {
  keyCode: number;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The first binding whose chord is exactly the keys held; never while the Windows key is down. */
export function matchShortcut(shortcuts: readonly Shortcut[], press: KeyPress): Shortcut | undefined {
  if (press.metaKey) return undefined;
  return shortcuts.find(
    ({ key }) =>
      !!key &&
      key.code === press.keyCode &&
      !!key.ctrl === press.ctrlKey &&
      !!key.alt === press.altKey &&
      !!key.shift === press.shiftKey,
  );
}

/**
 * The number badge of the tab at 1-based position n: shown only while "select-tab-n" is exactly
 * Ctrl plus that digit.
 */
export function hasNumberBadge(shortcuts: readonly Shortcut[], n: number): boolean {
  if (n < 1 || n > 9) return false;
  const key = shortcuts.find((shortcut) => shortcut.id === `select-tab-${n}`)?.key;
  return !!key && key.code === 48 + n && !!key.ctrl && !key.alt && !key.shift;
}
