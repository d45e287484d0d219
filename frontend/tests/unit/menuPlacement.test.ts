import { describe, expect, it } from "vitest";
import { placeMenu, placeSubmenu } from "../../src/logic/menuPlacement";

describe("placeMenu", () => {
  it("moves a menu opened near the right edge back inside with 8 pixels to spare", () => {
    expect(placeMenu(990, 100, 5, 1000, 700).x).toBe(1000 - 268 - 8);
  });

  it("keeps a menu 8 pixels from the top-left corner", () => {
    expect(placeMenu(2, 3, 5, 1000, 700)).toEqual({ x: 8, y: 8 });
  });

  it("lifts a menu that would run off the bottom by its estimated height", () => {
    // 10 items: 30 × 10 + 12 = 312 pixels.
    expect(placeMenu(100, 650, 10, 1000, 700).y).toBe(700 - 312);
  });

  it("caps the estimated height at 620 pixels for long menus", () => {
    expect(placeMenu(100, 500, 40, 1000, 700).y).toBe(80);
  });
});

describe("placeSubmenu", () => {
  it("opens to the right when it fits", () => {
    expect(placeSubmenu({ left: 100, right: 368 }, 200, 1000)).toEqual({ x: 364, y: 194 });
  });

  it("opens to the left when the right side lacks room", () => {
    expect(placeSubmenu({ left: 700, right: 968 }, 200, 1000)).toEqual({ x: 544, y: 194 });
  });

  it("fits exactly at the boundary", () => {
    // 836 + 156 = 992 = 1000 - 8.
    expect(placeSubmenu({ left: 568, right: 836 }, 50, 1000).x).toBe(832);
  });
});
