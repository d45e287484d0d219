import { newTab } from "../../src/preview/commands";
import type { Tab } from "../../src/state/types";

export function makeTab(id: string, extra: Partial<Tab> = {}): Tab {
  return { ...newTab(`https://${id}.example.com/`, false), id, title: id, ...extra };
}

export function makeTabs(count: number, extra: Partial<Tab> = {}): Tab[] {
  return Array.from({ length: count }, (_, i) => makeTab(`t${i + 1}`, extra));
}
