import { describe, expect, it } from "vitest";
import { bindingFor, hasNumberBadge, type KeyPress, keyText, matchShortcut, withShortcut } from "../../src/logic/keys";
import type { Shortcut } from "../../src/state/types";

const shortcut = (id: string, key?: Shortcut["key"], action = id): Shortcut => ({
  id,
  action,
  title: id,
  group: "g",
  key,
});

const press = (keyCode: number, mods: Partial<KeyPress> = {}): KeyPress => ({
  keyCode,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("keyText", () => {
  it.each([
    [{ code: 75, ctrl: true, shift: true }, "Ctrl Shift K"],
    [{ code: 48, ctrl: true, alt: true }, "Ctrl Alt 0"],
    [{ code: 116 }, "F5"],
    [{ code: 135 }, "F24"],
    [{ code: 37, alt: true }, "Alt ←"],
    [{ code: 188, ctrl: true }, "Ctrl ,"],
    [{ code: 189, ctrl: true }, "Ctrl −"],
    [{ code: 107, ctrl: true }, "Ctrl Num +"],
    [{ code: 99 }, "Num 3"],
    [{ code: 9, ctrl: true, shift: true }, "Ctrl Shift Tab"],
    [{ code: 27 }, "Esc"],
    [{ code: 192 }, "`"],
    [{ code: 220 }, "\\"],
    [{ code: 222 }, "'"],
    [{ code: 255 }, "Key 255"],
  ])("writes %j as %j", (key, text) => {
    expect(keyText(key)).toBe(text);
  });
});

describe("matchShortcut", () => {
  const shortcuts = [
    shortcut("new-tab", { code: 84, ctrl: true }),
    shortcut("reopen-tab", { code: 84, ctrl: true, shift: true }),
    shortcut("cleared"),
  ];

  it("matches the exact chord", () => {
    expect(matchShortcut(shortcuts, press(84, { ctrlKey: true }))?.id).toBe("new-tab");
    expect(matchShortcut(shortcuts, press(84, { ctrlKey: true, shiftKey: true }))?.id).toBe("reopen-tab");
  });

  it("treats a missing flag as not held", () => {
    expect(
      matchShortcut([shortcut("new-tab", { code: 84, ctrl: true })], press(84, { ctrlKey: true, shiftKey: true })),
    ).toBeUndefined();
    expect(matchShortcut(shortcuts, press(84, { ctrlKey: true, altKey: true }))).toBeUndefined();
  });

  it("never matches while the Windows key is held", () => {
    expect(matchShortcut(shortcuts, press(84, { ctrlKey: true, metaKey: true }))).toBeUndefined();
  });

  it("ignores shortcuts without a key", () => {
    expect(matchShortcut([shortcut("cleared")], press(0))).toBeUndefined();
  });
});

describe("bindings shown beside labels", () => {
  const shortcuts = [
    shortcut("open-tabs", { code: 80, ctrl: true }, "open-address"),
    shortcut("open-address", { code: 76, ctrl: true }),
    shortcut("history-alternate", { code: 89, ctrl: true }, "history"),
  ];

  it("prefers the binding named like the action, else the first one with it", () => {
    expect(bindingFor(shortcuts, "open-address")).toEqual({ code: 76, ctrl: true });
    expect(bindingFor(shortcuts, "history")).toEqual({ code: 89, ctrl: true });
    expect(bindingFor(shortcuts, "find")).toBeUndefined();
  });

  it("adds the key text in parentheses only when bound", () => {
    expect(withShortcut("History", shortcuts, "history")).toBe("History (Ctrl Y)");
    expect(withShortcut("Find", shortcuts, "find")).toBe("Find");
  });
});

describe("number badges", () => {
  it("shows a badge only while the binding is exactly Ctrl and the digit", () => {
    expect(hasNumberBadge([shortcut("select-tab-3", { code: 51, ctrl: true })], 3)).toBe(true);
    expect(hasNumberBadge([shortcut("select-tab-3", { code: 51, ctrl: true, shift: true })], 3)).toBe(false);
    expect(hasNumberBadge([shortcut("select-tab-3", { code: 52, ctrl: true })], 3)).toBe(false);
    expect(hasNumberBadge([shortcut("select-tab-3")], 3)).toBe(false);
    expect(hasNumberBadge([shortcut("select-tab-10", { code: 58, ctrl: true })], 10)).toBe(false);
  });
});
