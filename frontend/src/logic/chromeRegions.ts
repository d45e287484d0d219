export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ChromeRegion extends Rect {
  id: string;
  clip?: Rect;
  clipRadius?: number;
  persistent?: true;
  overlay?: true;
}

/** The elements whose rectangles become chrome regions, in the order they are reported. */
export const REGION_IDS = [
  "controls",
  "menu",
  "drag",
  "popup",
  "submenu",
  "saved",
  "store",
  "toast",
  "prompt",
] as const;
export type RegionId = (typeof REGION_IDS)[number];

export interface RegionSources {
  rects: Partial<Record<RegionId, Rect>>;
  /** The first button inside the workspace menu's reveal area. */
  menuButton?: Rect;
  windowWidth: number;
}

function plain(rect: Rect): Rect {
  return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
}

/** The areas the page views must leave to the front end, from the measured elements. */
export function buildChromeRegions({ rects, menuButton, windowWidth }: RegionSources): ChromeRegion[] {
  const regions: ChromeRegion[] = [];
  for (const id of REGION_IDS) {
    const r = rects[id];
    if (!r) continue;
    const bottom = r.y + r.height;
    switch (id) {
      case "controls":
        regions.push({ id, x: r.x, y: 0, width: windowWidth - r.x, height: bottom, clip: plain(r) });
        break;
      case "menu":
        regions.push({
          id,
          x: r.x,
          y: 0,
          width: r.width,
          height: bottom,
          ...(menuButton ? { clip: plain(menuButton), clipRadius: 9 } : { clipRadius: 9 }),
        });
        break;
      case "drag":
        regions.push({ id, ...plain(r) });
        break;
      case "popup":
      case "submenu":
      case "saved":
        regions.push({ id, ...plain(r), clip: plain(r), clipRadius: 9, persistent: true });
        break;
      case "store":
        regions.push({ id, ...plain(r), clip: plain(r), clipRadius: 8, overlay: true });
        break;
      // Messages and questions the user must see whatever page shows.
      case "toast":
      case "prompt":
        regions.push({ id, ...plain(r), clip: plain(r), clipRadius: 10, overlay: true });
        break;
    }
  }
  // The controller refuses a list with an empty rectangle; an element that is not laid out is
  // not a region.
  return regions.filter(
    (region) =>
      region.width > 0 && region.height > 0 && (!region.clip || (region.clip.width > 0 && region.clip.height > 0)),
  );
}

/** The page area as the integer rectangle the controller expects. */
export function roundedBounds(rect: Rect): [number, number, number, number] {
  return [Math.round(rect.x), Math.round(rect.y), Math.round(rect.width), Math.round(rect.height)];
}
