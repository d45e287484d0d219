// Address-panel suggestions over a long history: the work of one keystroke.
import { bench, describe } from "vitest";
import { buildSuggestions } from "../src/logic/suggestions";
import type { State } from "../src/state/types";
import { largeState } from "./largeState.mjs";

const state = largeState() as unknown as State;

describe("address panel, 10,000 visits and 1,000 saved links", () => {
  // A word typed letter by letter: early letters match a lot, the last ones little or nothing.
  const typed = ["s", "st", "sto", "stor", "story", "story-", "story-9", "story-99", "story-999", "zebra"];
  bench("one keystroke (average over a typed word)", () => {
    for (const text of typed) buildSuggestions(text, state.tabs, state.saved, state.history);
  });
  bench("a text that matches nothing", () => {
    buildSuggestions("no such page", state.tabs, state.saved, state.history);
  });
});
