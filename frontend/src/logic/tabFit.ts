import type { Tab } from "../state/types";

export type Placement = "sidebar" | "top";

const ROW_SIZE: Record<Placement, number> = { sidebar: 40, top: 100 };
/** Room kept for the overflow button once not every tab fits. */
const OVERFLOW_ROOM: Record<Placement, number> = { sidebar: 34, top: 51 };
/** Room kept beside the top strip's tabs for the new-tab button. */
const STRIP_BUTTONS = 31;
const LIBRARY_RESERVE = 150;
const LIBRARY_SHARE = 0.35;

/** Width of a pinned tab in the top strip: only its icon, or a pill while it has audio. */
export function compactWidth(tab: Tab, sliderOpen: boolean): number {
  if (sliderOpen) return 160;
  if (!tab.audible && !tab.muted && tab.volume >= 1) return 44;
  if (tab.volume > 0 && tab.volume < 1) return 85;
  return 61;
}

export interface FitInput {
  placement: Placement;
  /** The measured container size: the sidebar's scroll height or the strip's width. */
  size: number;
  /** The tabs in pinned-first order. */
  tabs: readonly Tab[];
  /** The sidebar shows the library (saved links exist or the search has text). */
  library: boolean;
  /** The tab whose volume slider is open, if any. */
  sliderTabId?: string;
}

/** How many tabs fit, or "all". */
export function fitCount(input: FitInput): number | "all" {
  const { placement, size, tabs } = input;
  const available =
    placement === "sidebar"
      ? Math.max(0, size - (input.library ? Math.min(LIBRARY_RESERVE, LIBRARY_SHARE * size) : 0))
      : size - STRIP_BUTTONS;
  const compact = placement === "top" ? tabs.filter((tab) => tab.pinned) : [];
  const compactSpace = compact.reduce((sum, tab) => sum + compactWidth(tab, tab.id === input.sliderTabId), 0);
  const rows = tabs.length - compact.length;
  const row = ROW_SIZE[placement];
  if (rows * row + compactSpace <= available) return "all";
  return compact.length + Math.max(1, Math.floor((available - OVERFLOW_ROOM[placement] - compactSpace) / row));
}

export interface VisibleTabs {
  visible: Tab[];
  hidden: Tab[];
}

/**
 * The tabs to show for a count: pinned tabs in front (when fewer than the count), then a window of
 * the others that starts at the first, or ends at the active tab when that lies beyond it.
 */
export function chooseVisible(tabs: readonly Tab[], count: number | "all", activeId: string): VisibleTabs {
  if (count === "all" || count >= tabs.length) return { visible: [...tabs], hidden: [] };
  const slots = Math.max(1, count);
  const pinned = tabs.filter((tab) => tab.pinned);
  const front = pinned.length > 0 && pinned.length < slots ? pinned : [];
  const rest = front.length > 0 ? tabs.filter((tab) => !tab.pinned) : [...tabs];
  const room = slots - front.length;
  const activeIndex = rest.findIndex((tab) => tab.id === activeId);
  const start = activeIndex >= room ? activeIndex - room + 1 : 0;
  const windowed = rest.slice(start, start + room);
  const visible = [...front, ...windowed];
  const shown = new Set(visible.map((tab) => tab.id));
  return { visible, hidden: tabs.filter((tab) => !shown.has(tab.id)) };
}

export function overflowLabel(hidden: number): string {
  return `More tabs (${hidden} hidden)`;
}
