import { describe, expect, it } from "vitest";
import { isCommandName } from "../../src/controller/api";
import { COMMAND_NAMES } from "../../src/controller/commandNames";
import { buildShortcuts } from "../../src/preview/shortcuts";
import { WINDOW_ACTIONS } from "../../src/ui/actions";

/** The front end's sources as text, without the list itself and the preview's stand-in. */
const SOURCES = Object.entries(
  import.meta.glob<string>("../../src/**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true }),
).filter(([path]) => !path.endsWith("/controller/commandNames.ts") && !path.includes("/preview/"));

/**
 * The names the window's code sends: every text literal in the first argument of `command`,
 * `commandOrThrow` and the tab menu's `run` (so both sides of a choice count), and the shortcut
 * actions that the window does not run itself and so sends as they are.
 */
function sentNames(): Set<string> {
  const sent = new Set<string>();
  const call = /\b(?:command|commandOrThrow|run)\(\s*([^,)]*)/g;
  for (const [, text] of SOURCES) {
    for (const [, first] of text.matchAll(call)) {
      for (const [, literal] of first.matchAll(/"([^"]*)"/g)) sent.add(literal);
    }
  }
  for (const { action } of buildShortcuts()) {
    if (!Object.hasOwn(WINDOW_ACTIONS, action) && !action.startsWith("select-tab-")) sent.add(action);
  }
  return sent;
}

/** Commands the controller answers that the window never sends, each with the reason. */
const NOT_SENT: Record<string, string> = {
  "next-tab": 'the window picks the neighbouring tab itself and sends "select-tab"',
  "previous-tab": 'the window picks the neighbouring tab itself and sends "select-tab"',
  "zoom-in": 'the window works out the new zoom itself and sends "zoom"',
  "zoom-out": 'the window works out the new zoom itself and sends "zoom"',
  "zoom-reset": 'the window works out the new zoom itself and sends "zoom"',
  "toggle-sidebar": "the window flips the setting through UpdateSettings",
  "toggle-mute": 'the volume slider mutes at zero through "set-volume"',
  "window-size": "no view sizes the window to a page size",
};

describe("the command names", () => {
  it("sends only names the controller answers", () => {
    const unknown = [...sentNames()].filter((name) => !isCommandName(name));
    expect(unknown).toEqual([]);
  });

  it("sends every name the controller answers, but for the ones it leaves out on purpose", () => {
    const sent = sentNames();
    const unsent = COMMAND_NAMES.filter((name) => !sent.has(name));
    expect(unsent.sort()).toEqual(Object.keys(NOT_SENT).sort());
  });

  it.each([
    ["new-tab", true],
    ["select-tab-3", true],
    ["select-tab-", false],
    ["select-tab-x", false],
    ["zoom-in-alternate", false],
    ["constructor", false],
    ["", false],
  ])("takes %j as a command: %s", (name, known) => {
    expect(isCommandName(name)).toBe(known);
  });

  it("runs or sends every shortcut action of the controller's table", () => {
    const idle = buildShortcuts()
      .map(({ action }) => action)
      .filter((action) => !Object.hasOwn(WINDOW_ACTIONS, action) && !isCommandName(action));
    expect(idle).toEqual([]);
  });
});
