import { describe, expect, it } from "vitest";
import { shortcutGroups } from "../../src/logic/shortcutGroups";
import { buildShortcuts, chordError, resetShortcut, setShortcut } from "../../src/preview/shortcuts";
import type { Key, Shortcut } from "../../src/state/types";

const keyOf = (list: Shortcut[], id: string) => list.find((shortcut) => shortcut.id === id)?.key;
const usedBy = (title: string) => `Already used by “${title}”. Change or clear that shortcut first.`;

describe("the preview's shortcut table", () => {
  it("has the 39 defaults, none customised, actions filled from the ids", () => {
    const list = buildShortcuts();
    expect(list).toHaveLength(39);
    expect(list.some((shortcut) => shortcut.customized)).toBe(false);
    expect(list.find((shortcut) => shortcut.id === "select-tab-3")).toMatchObject({
      action: "select-tab-3",
      key: { code: 0x33, ctrl: true },
    });
    expect(list.find((shortcut) => shortcut.id === "zoom-in-alternate")?.action).toBe("zoom-in");
  });

  it.each<[string, Key, string]>([
    ["Shift+A", { code: 65, shift: true }, "Include Ctrl or Alt so typing still works normally."],
    ["A", { code: 65 }, "Include Ctrl or Alt so typing still works normally."],
    ["Alt+F4", { code: 115, alt: true }, "Windows uses this shortcut. Choose another shortcut."],
    ["Alt+Tab", { code: 9, alt: true }, "Windows uses this shortcut. Choose another shortcut."],
    ["Ctrl+Shift alone", { code: 16, ctrl: true, shift: true }, "Choose a key with Ctrl or Alt, or a function key."],
    ["left Ctrl", { code: 162, ctrl: true }, "Choose a key with Ctrl or Alt, or a function key."],
    ["code 0", { code: 0, ctrl: true }, "Choose a key with Ctrl or Alt, or a function key."],
    ["F7", { code: 118 }, ""],
    ["Ctrl+Alt+Tab", { code: 9, ctrl: true, alt: true }, ""],
  ])("checks %s", (_name, key, message) => {
    expect(chordError(key)).toBe(message);
  });

  it("refuses a chord another shortcut holds, naming it", () => {
    expect(() => setShortcut(buildShortcuts(), "find", { code: 0x50, ctrl: true })).toThrow(
      usedBy("Open Tabs and History"),
    );
  });

  it("clears, rebinds and refuses a reset onto a chord taken meanwhile", () => {
    let list = setShortcut(buildShortcuts(), "open-tabs", null);
    expect(list.find((shortcut) => shortcut.id === "open-tabs")).toMatchObject({ customized: true });
    expect(keyOf(list, "open-tabs")).toBeUndefined();
    list = setShortcut(list, "find", { code: 0x50, ctrl: true });
    expect(keyOf(list, "find")).toEqual({ code: 0x50, ctrl: true });
    expect(() => resetShortcut(list, "open-tabs")).toThrow(usedBy("Find in Page"));
  });

  it("drops the customisation when a shortcut gets its default chord back", () => {
    let list = setShortcut(buildShortcuts(), "print", { code: 0x50, ctrl: true, alt: true });
    expect(list.find((shortcut) => shortcut.id === "print")?.customized).toBe(true);
    list = setShortcut(list, "print", { code: 0x50, ctrl: true, shift: true });
    expect(list.find((shortcut) => shortcut.id === "print")?.customized).toBeUndefined();
  });

  it("refuses an unknown shortcut", () => {
    expect(() => setShortcut(buildShortcuts(), "fly", { code: 70, ctrl: true })).toThrow(
      "Pembrel has no such shortcut",
    );
  });
});

describe("shortcut search", () => {
  it("keeps matching titles or groups, grouped in the order groups first occur", () => {
    const list = buildShortcuts();
    expect(shortcutGroups(list, "zoom").map(([group, shortcuts]) => [group, shortcuts.length])).toEqual([["Page", 5]]);
    expect(shortcutGroups(list, "APP AND").map(([group]) => group)).toEqual(["App and Window"]);
    expect(shortcutGroups(list, "").map(([group]) => group)).toEqual(["Tabs and Navigation", "Page", "App and Window"]);
    expect(shortcutGroups(list, "no such thing")).toEqual([]);
  });
});
