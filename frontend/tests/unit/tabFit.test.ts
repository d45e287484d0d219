import { describe, expect, it } from "vitest";
import { chooseVisible, compactWidth, fitCount, overflowLabel } from "../../src/logic/tabFit";
import { makeTab, makeTabs } from "./helpers";

describe("fitCount", () => {
  it("fits 3 of 20 tabs into a 400-pixel top strip", () => {
    const tabs = makeTabs(20);
    const count = fitCount({ placement: "top", size: 400, tabs, library: false });
    expect(count).toBe(3);
    const { hidden } = chooseVisible(tabs, count, "t1");
    expect(overflowLabel(hidden.length)).toBe("More tabs (17 hidden)");
  });

  it("reserves 150 pixels for the library in a 700-pixel sidebar", () => {
    // 700 - 150 = 550 fits 13 rows of 40; 14 rows (560) do not.
    expect(fitCount({ placement: "sidebar", size: 700, tabs: makeTabs(13), library: true })).toBe("all");
    expect(fitCount({ placement: "sidebar", size: 700, tabs: makeTabs(14), library: true })).toBe(
      Math.floor((550 - 34) / 40),
    );
    // Without the library the whole height is for tabs.
    expect(fitCount({ placement: "sidebar", size: 700, tabs: makeTabs(17), library: false })).toBe("all");
  });

  it("reserves 35 % of a short sidebar for the library", () => {
    // 0.35 × 200 = 70 < 150, leaving 130: three rows fit, four do not.
    expect(fitCount({ placement: "sidebar", size: 200, tabs: makeTabs(3), library: true })).toBe("all");
    expect(fitCount({ placement: "sidebar", size: 200, tabs: makeTabs(4), library: true })).toBe(2);
  });

  it("always shows at least one tab", () => {
    expect(fitCount({ placement: "sidebar", size: 10, tabs: makeTabs(5), library: true })).toBe(1);
    expect(fitCount({ placement: "top", size: 40, tabs: makeTabs(5), library: false })).toBe(1);
  });

  it("counts compact pinned tabs in the strip by their own width", () => {
    const tabs = [makeTab("p1", { pinned: true }), makeTab("p2", { pinned: true, volume: 0.5 }), ...makeTabs(6)];
    // L = 600 - 31 = 569; B = 44 + 85 = 129; 6 × 100 + 129 = 729 > 569.
    expect(fitCount({ placement: "top", size: 600, tabs, library: false })).toBe(
      2 + Math.floor((569 - 51 - 129) / 100),
    );
  });

  it.each([
    [{}, false, 44],
    [{ volume: 0.5 }, false, 85],
    [{ audible: true }, false, 61],
    [{ muted: true, volume: 0 }, false, 61],
    [{}, true, 160],
  ])("gives a pinned tab %j (slider open %s) the width %d", (extra, slider, width) => {
    expect(compactWidth(makeTab("p", { pinned: true, ...extra }), slider)).toBe(width);
  });
});

describe("chooseVisible", () => {
  const ids = (tabs: { id: string }[]) => tabs.map((tab) => tab.id);

  it("shows every tab when all fit", () => {
    const tabs = makeTabs(4);
    expect(chooseVisible(tabs, "all", "t2")).toEqual({ visible: tabs, hidden: [] });
  });

  it("starts the window at the first tab while the active one is inside it", () => {
    expect(ids(chooseVisible(makeTabs(10), 3, "t2").visible)).toEqual(["t1", "t2", "t3"]);
  });

  it("ends the window at the active tab when it lies further on", () => {
    const { visible, hidden } = chooseVisible(makeTabs(10), 3, "t8");
    expect(ids(visible)).toEqual(["t6", "t7", "t8"]);
    expect(hidden).toHaveLength(7);
  });

  it("keeps pinned tabs in front when there are fewer than the count", () => {
    const tabs = [makeTab("p1", { pinned: true }), ...makeTabs(10)];
    expect(ids(chooseVisible(tabs, 3, "t9").visible)).toEqual(["p1", "t8", "t9"]);
  });

  it("treats pinned tabs like the others when they alone exceed the count", () => {
    const tabs = [
      makeTab("p1", { pinned: true }),
      makeTab("p2", { pinned: true }),
      makeTab("p3", { pinned: true }),
      ...makeTabs(3),
    ];
    expect(ids(chooseVisible(tabs, 2, "t2").visible)).toEqual(["t1", "t2"]);
  });
});
