import type { Key } from "../state/types";

/** Shift, Ctrl, Alt, the two Windows keys and the Applications key: never a chord on their own. */
const MODIFIER_CODES = new Set([16, 17, 18, 91, 92, 93]);

export interface RecordedPress {
  keyCode: number;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

export type Recording =
  | { kind: "ignore" }
  | { kind: "cancel" }
  | { kind: "clear" }
  | { kind: "set"; key: Required<Key> };

/** What a key press means to the shortcut recorder. */
export function recordKey(press: RecordedPress): Recording {
  if (press.repeat || MODIFIER_CODES.has(press.keyCode)) return { kind: "ignore" };
  const plain = !press.ctrlKey && !press.altKey && !press.shiftKey;
  if (plain && press.keyCode === 27) return { kind: "cancel" };
  if (plain && (press.keyCode === 8 || press.keyCode === 46)) return { kind: "clear" };
  return { kind: "set", key: { code: press.keyCode, ctrl: press.ctrlKey, alt: press.altKey, shift: press.shiftKey } };
}
