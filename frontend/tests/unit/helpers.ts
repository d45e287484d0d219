import type { Tab } from "../../src/state/types";

export function makeTab(id: string, extra: Partial<Tab> = {}): Tab {
  return {
    id,
    url: `https://${id}.example.com/`,
    title: id,
    private: false,
    pinned: false,
    unloaded: false,
    loading: false,
    canGoBack: false,
    canGoForward: false,
    muted: false,
    volume: 1,
    audible: false,
    zoom: 1,
    ...extra,
  };
}

export function makeTabs(count: number, extra: Partial<Tab> = {}): Tab[] {
  return Array.from({ length: count }, (_, i) => makeTab(`t${i + 1}`, extra));
}
