import { useEffect } from "preact/hooks";
import { commandOrThrow } from "../controller/api";
import { storeId } from "../logic/storeLink";
import type { State } from "../state/types";
import { patchView, view } from "../ui/viewState";

const FIRST_CHECK_MS = 700;
const CHECK_EVERY_MS = 1500;

export interface StoreCandidate {
  key: string;
  id: string;
  tabId: string;
  url: string;
}

/** The active tab shows a store item page on which the store page's own button may be missing. */
export function storeCandidate(state: State): StoreCandidate | null {
  const tab = state.tabs.find((candidate) => candidate.id === state.activeId);
  if (state.packaged || !tab || tab.private || tab.unloaded || tab.error) return null;
  const result = storeId(tab.url);
  if ("error" in result) return null;
  return { key: `${tab.id} ${tab.url}`, id: result.id, tabId: tab.id, url: tab.url };
}

/**
 * Asks the controller now and then whether the store page shows its own install button; the
 * fallback button shows only when the latest answer for this page says it does not.
 */
export function useStoreFallback(candidate: StoreCandidate | null): StoreCandidate | null {
  const key = candidate?.key;
  // biome-ignore lint/correctness/useExhaustiveDependencies: the poll restarts for another store page (its key), not for each new candidate object
  useEffect(() => {
    if (!candidate) return;
    let timer: ReturnType<typeof setTimeout>;
    let stopped = false;
    const check = async () => {
      try {
        const placed = (await commandOrThrow("store-placed", candidate.tabId)) === "true";
        if (!stopped) patchView({ storePlaced: { key: candidate.key, placed } });
      } catch {
        // Only the answers matter; a failed check changes nothing.
      }
      if (!stopped) timer = setTimeout(check, CHECK_EVERY_MS);
    };
    timer = setTimeout(check, FIRST_CHECK_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [key]);
  const answer = view.get().storePlaced;
  return candidate && answer?.key === candidate.key && !answer.placed ? candidate : null;
}
