import { describe, expect, it } from "vitest";
import { neighbourTab, pageShown, reorderedIds, tabAtPosition, zoomAfter } from "../../src/logic/tabs";
import { makeTab, makeTabs } from "./helpers";

describe("zoomAfter", () => {
  it.each([
    ["zoom-in", 4.95, 5],
    ["zoom-in", 5, 5],
    ["zoom-out", 0.3, 0.25],
    ["zoom-out", 1, 0.9],
    ["zoom-in", 1.1, 1.2],
    ["zoom-reset", 3, 1],
  ] as const)("%s from %d gives %d", (action, zoom, expected) => {
    expect(zoomAfter(action, zoom)).toBeCloseTo(expected, 9);
  });
});

describe("tab positions count pinned tabs first", () => {
  const tabs = [makeTab("a"), makeTab("b"), makeTab("p", { pinned: true })];

  it("finds the N-th tab, or the last one when there are fewer", () => {
    expect(tabAtPosition(tabs, 1)?.id).toBe("p");
    expect(tabAtPosition(tabs, 3)?.id).toBe("b");
    expect(tabAtPosition(tabs, 9)?.id).toBe("b");
    expect(tabAtPosition(tabs, 0)).toBeUndefined();
  });

  it("wraps around for next and previous", () => {
    expect(neighbourTab(tabs, "b", 1)?.id).toBe("p");
    expect(neighbourTab(tabs, "p", -1)?.id).toBe("b");
    expect(neighbourTab(tabs, "p", 1)?.id).toBe("a");
  });
});

describe("reorderedIds", () => {
  it("puts the dragged tab before the target, in pinned-first order", () => {
    const tabs = [makeTab("p", { pinned: true }), ...makeTabs(3)];
    expect(reorderedIds(tabs, "t3", "t1")).toEqual(["p", "t3", "t1", "t2"]);
    expect(reorderedIds(tabs, "t1", "t3")).toEqual(["p", "t2", "t1", "t3"]);
  });

  it("does nothing for a drop on itself or on an unknown tab", () => {
    const tabs = makeTabs(2);
    expect(reorderedIds(tabs, "t1", "t1")).toBeNull();
    expect(reorderedIds(tabs, "t1", "gone")).toBeNull();
  });
});

describe("pageShown", () => {
  it.each([
    [{}, true],
    [{ url: "" }, false],
    [{ url: "about:blank" }, false],
    [{ unloaded: true }, false],
  ])("%j → %s", (extra, shown) => {
    expect(pageShown(makeTab("x", extra))).toBe(shown);
  });
});
