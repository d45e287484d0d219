import { initialState, normalizeState } from "../state/normalize";
import type { State } from "../state/types";

export const PREVIEW_STORAGE_KEY = "pembrel-preview-v1";

/** The saved preview state, or the initial state when there is none or it is broken. */
export function loadPreviewState(storage: Storage): State {
  try {
    const text = storage.getItem(PREVIEW_STORAGE_KEY);
    if (!text) return initialState();
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return initialState();
    return normalizeState(parsed);
  } catch {
    return initialState();
  }
}

/** Saves the state without private tabs; the active tab falls back to the first that remains. */
export function savePreviewState(storage: Storage, state: State): void {
  const tabs = state.tabs.filter((tab) => !tab.private);
  const activeId = tabs.some((tab) => tab.id === state.activeId) ? state.activeId : (tabs[0]?.id ?? "");
  try {
    storage.setItem(PREVIEW_STORAGE_KEY, JSON.stringify({ ...state, tabs, activeId }));
  } catch {
    // A full or blocked storage only costs the preview its memory.
  }
}
