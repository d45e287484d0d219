import { describe, expect, it } from "vitest";
import { buildChromeRegions, roundedBounds } from "../../src/logic/chromeRegions";

const controls = { x: 968, y: 0, width: 132, height: 28 };

describe("buildChromeRegions", () => {
  it("reaches the controls region to the window's right edge from the top (top layout)", () => {
    const regions = buildChromeRegions({
      rects: { controls, drag: { x: 0, y: 0, width: 1100, height: 52 } },
      windowWidth: 1100.5,
    });
    expect(regions).toEqual([
      { id: "controls", x: 968, y: 0, width: 132.5, height: 28, clip: controls },
      { id: "drag", x: 0, y: 0, width: 1100, height: 52 },
    ]);
    expect(regions.some((region) => region.id === "menu")).toBe(false);
  });

  it("reports the hidden layout's menu area from the top, clipped to its button with radius 9", () => {
    const [menu] = buildChromeRegions({
      rects: { menu: { x: 498, y: 28, width: 104, height: 32 } },
      menuButton: { x: 528, y: 33, width: 44, height: 22 },
      windowWidth: 1100,
    });
    expect(menu).toEqual({
      id: "menu",
      x: 498,
      y: 0,
      width: 104,
      height: 60,
      clip: { x: 528, y: 33, width: 44, height: 22 },
      clipRadius: 9,
    });
  });

  it("marks open pop-ups persistent and the store button as an overlay, in the fixed order", () => {
    const box = { x: 10.25, y: 20.5, width: 268, height: 300 };
    const regions = buildChromeRegions({
      rects: { store: box, saved: box, submenu: box, popup: box, controls },
      windowWidth: 1100,
    });
    expect(regions.map((region) => region.id)).toEqual(["controls", "popup", "submenu", "saved", "store"]);
    expect(regions[1]).toEqual({ id: "popup", ...box, clip: box, clipRadius: 9, persistent: true });
    expect(regions[4]).toEqual({ id: "store", ...box, clip: box, clipRadius: 8, overlay: true });
  });

  it("cuts the toast and a page's question out of the pages as overlays, after the others", () => {
    const toast = { x: 400, y: 560, width: 300, height: 36 };
    const prompt = { x: 380, y: 52, width: 420, height: 52 };
    const regions = buildChromeRegions({ rects: { prompt, toast, controls }, windowWidth: 1100 });
    expect(regions.map((region) => region.id)).toEqual(["controls", "toast", "prompt"]);
    expect(regions[1]).toEqual({ id: "toast", ...toast, clip: toast, clipRadius: 10, overlay: true });
    expect(regions[2]).toEqual({ id: "prompt", ...prompt, clip: prompt, clipRadius: 10, overlay: true });
  });

  it("leaves out elements that are not laid out, which the controller would refuse", () => {
    const regions = buildChromeRegions({
      rects: { popup: { x: 0, y: 0, width: 0, height: 0 }, drag: { x: 0, y: 0, width: 900, height: 28 } },
      windowWidth: 1100,
    });
    expect(regions.map((region) => region.id)).toEqual(["drag"]);
  });
});

describe("roundedBounds", () => {
  it("rounds each value to the nearest integer", () => {
    expect(roundedBounds({ x: 280.5, y: 28.4, width: 811.49, height: 663.6 })).toEqual([281, 28, 811, 664]);
  });
});
