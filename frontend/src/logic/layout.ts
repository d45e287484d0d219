import type { State } from "../state/types";

export type LayoutMode = "sidebar-layout" | "top-layout" | "hidden-layout";

export function layoutMode(state: Pick<State, "packaged" | "settings">): LayoutMode {
  if (state.packaged || !state.settings.sidebarVisible) return "hidden-layout";
  return state.settings.tabLayout === "top" ? "top-layout" : "sidebar-layout";
}

export const SIDEBAR_MIN = 205;
export const SIDEBAR_MAX = 400;

export function clampSidebarWidth(width: number): number {
  return Math.round(Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, width)));
}
