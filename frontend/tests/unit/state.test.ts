import { describe, expect, it } from "vitest";
import { defaultSettings, initialState, normalizeState } from "../../src/state/normalize";

describe("normalizeState", () => {
  it("turns missing or malformed lists into empty lists", () => {
    const state = normalizeState({ tabs: null, history: "x", activeId: "t1", version: "1.0.3" });
    for (const list of [state.tabs, state.history, state.saved, state.downloads, state.extensions, state.shortcuts]) {
      expect(list).toEqual([]);
    }
    expect(state.activeId).toBe("t1");
    expect(state.version).toBe("1.0.3");
  });

  it("lays received settings over the defaults", () => {
    const state = normalizeState({ settings: { theme: "dark", sidebarWidth: 300 } });
    expect(state.settings).toEqual({ ...defaultSettings, theme: "dark", sidebarWidth: 300 });
  });

  it.each([null, undefined, 42, "state", []])("gives the initial state for %j", (raw) => {
    expect(normalizeState(raw)).toEqual(initialState());
  });
});
