import type { State, Tab } from "../state/types";

/** Pinned tabs first, each group in its own order. */
export function pinnedFirst(tabs: readonly Tab[]): Tab[] {
  return [...tabs.filter((tab) => tab.pinned), ...tabs.filter((tab) => !tab.pinned)];
}

export function activeTab(state: State): Tab | undefined {
  return state.tabs.find((tab) => tab.id === state.activeId);
}

/** The engine's page is on screen for this tab. */
export function pageShown(tab: Tab | undefined): boolean {
  return !!tab && !!tab.url && tab.url !== "about:blank" && !tab.unloaded;
}

/** The tab at 1-based position n in pinned-first order, or the last one when there are fewer. */
export function tabAtPosition(tabs: readonly Tab[], n: number): Tab | undefined {
  const ordered = pinnedFirst(tabs);
  if (ordered.length === 0 || !Number.isInteger(n) || n < 1) return undefined;
  return ordered[Math.min(n, ordered.length) - 1];
}

/** The neighbouring tab in pinned-first order, wrapping around. */
export function neighbourTab(tabs: readonly Tab[], activeId: string, step: 1 | -1): Tab | undefined {
  const ordered = pinnedFirst(tabs);
  if (ordered.length === 0) return undefined;
  const index = ordered.findIndex((tab) => tab.id === activeId);
  const n = ordered.length;
  const next = index < 0 ? (step === 1 ? 0 : n - 1) : (index + step + n) % n;
  return ordered[next];
}

/** The full tab order after dropping `dragged` just before `target`, in pinned-first order. */
export function reorderedIds(tabs: readonly Tab[], dragged: string, target: string): string[] | null {
  if (dragged === target) return null;
  const ids = pinnedFirst(tabs).map((tab) => tab.id);
  if (!ids.includes(dragged) || !ids.includes(target)) return null;
  const rest = ids.filter((id) => id !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

/** Zoom factor after a zoom action, kept between 0.25 and 5. */
export function zoomAfter(action: "zoom-in" | "zoom-out" | "zoom-reset", zoom: number): number {
  if (action === "zoom-reset") return 1;
  const next = zoom + (action === "zoom-in" ? 0.1 : -0.1);
  return Math.min(5, Math.max(0.25, Math.round(next * 1e6) / 1e6));
}

/** Text shown for a tab: its title, else its host, else "New Tab". */
export function tabTitle(tab: Pick<Tab, "title" | "url">, host: string): string {
  return tab.title || host || "New Tab";
}
