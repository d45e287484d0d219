export const MENU_WIDTH = 268;
export const SUBMENU_WIDTH = 160;
const EDGE = 8;
const ITEM_HEIGHT = 30;
const MENU_PADDING = 12;
const MAX_HEIGHT = 620;

export interface Point {
  x: number;
  y: number;
}

/** Where a menu of `items` entries opened at (x, y) stands so that it stays inside the window. */
export function placeMenu(x: number, y: number, items: number, width: number, height: number): Point {
  const menuHeight = Math.min(ITEM_HEIGHT * items + MENU_PADDING, MAX_HEIGHT);
  return {
    x: Math.max(EDGE, Math.min(x, width - MENU_WIDTH - EDGE)),
    y: Math.max(EDGE, Math.min(y, height - menuHeight)),
  };
}

export interface MenuBox {
  left: number;
  right: number;
}

/** A submenu opens to the right of its menu when there is room, else to its left. */
export function placeSubmenu(menu: MenuBox, itemTop: number, windowWidth: number): Point {
  const overlap = 4;
  const step = SUBMENU_WIDTH - overlap;
  const x = menu.right + step <= windowWidth - EDGE ? menu.right - overlap : menu.left - step;
  return { x, y: itemTop - 6 };
}
