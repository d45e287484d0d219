// Reports the page area and the chrome regions to the controller whenever they may have moved.
import { setBounds, setChromeRegions } from "../controller/api";
import { buildChromeRegions, type Rect, type RegionId, roundedBounds } from "../logic/chromeRegions";
import { errorMessage, showToast } from "./toast";

/** Where each region's element is found. */
const REGION_SELECTORS: Record<RegionId, string> = {
  controls: "[data-region='controls']",
  menu: "[data-region='menu']",
  drag: "[data-region='drag']",
  popup: "[data-region='popup']",
  submenu: "[data-region='submenu']",
  saved: "[data-region='saved']",
  store: "[data-region='store']",
  toast: "[data-region='toast']",
  prompt: "[data-region='prompt']",
};

/** Elements whose size changes call for a new measurement. */
const OBSERVED = [
  ".browser-viewport",
  REGION_SELECTORS.popup,
  REGION_SELECTORS.submenu,
  REGION_SELECTORS.saved,
  REGION_SELECTORS.store,
  REGION_SELECTORS.toast,
  REGION_SELECTORS.prompt,
];

function boxOf(element: Element): Rect {
  const r = element.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}

function rectOf(element: Element | null): Rect | undefined {
  return element ? boxOf(element) : undefined;
}

export async function measureNow(): Promise<void> {
  const viewport = document.querySelector(".browser-viewport");
  if (!viewport) return;
  const rects: Partial<Record<RegionId, Rect>> = {};
  for (const [id, selector] of Object.entries(REGION_SELECTORS) as [RegionId, string][]) {
    rects[id] = rectOf(document.querySelector(selector));
  }
  const regions = buildChromeRegions({
    rects,
    menuButton: rectOf(document.querySelector(`${REGION_SELECTORS.menu} button`)),
    windowWidth: window.innerWidth,
  });
  try {
    await setBounds(roundedBounds(boxOf(viewport)));
    await setChromeRegions(regions);
  } catch (error) {
    showToast(errorMessage(error));
  }
}

let frame = 0;

/** Measures once at the next frame, however many times it is asked before then. */
export function scheduleMeasure(): void {
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    void measureNow();
  });
}

let observer: ResizeObserver | undefined;
const watched = new Set<Element>();

/** Points the size observer at the measured elements that exist now. */
export function observeMeasuredElements(): void {
  observer ??= new ResizeObserver(() => scheduleMeasure());
  const current = new Set(OBSERVED.flatMap((selector) => [...document.querySelectorAll(selector)]));
  for (const element of watched) {
    if (!current.has(element)) {
      observer.unobserve(element);
      watched.delete(element);
    }
  }
  for (const element of current) {
    if (!watched.has(element)) {
      observer.observe(element);
      watched.add(element);
    }
  }
}
