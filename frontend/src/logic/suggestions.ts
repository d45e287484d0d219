import type { SavedLink, Settings, Tab, Visit } from "../state/types";

export type SuggestionKind = "tab" | "saved" | "history";

export interface Suggestion {
  kind: SuggestionKind;
  url: string;
  title: string;
  favicon?: string;
}

export const SUGGESTION_LIMIT = 7;

function matches(text: string, title: string, url: string): boolean {
  return title.toLowerCase().includes(text) || url.toLowerCase().includes(text);
}

/** Open tabs, then saved links, then history, each address once (the first wins), at most seven. */
export function buildSuggestions(
  typed: string,
  tabs: readonly Tab[],
  saved: readonly SavedLink[],
  history: readonly Visit[],
): Suggestion[] {
  const text = typed.trim().toLowerCase();
  const candidates: Suggestion[] = [
    ...tabs.filter((tab) => tab.url).map((tab) => ({ kind: "tab" as const, url: tab.url, title: tab.title, favicon: tab.favicon })),
    ...saved.filter((link) => !link.folder && link.url).map((link) => ({ kind: "saved" as const, url: link.url, title: link.title })),
    ...history.map((visit) => ({ kind: "history" as const, url: visit.url, title: visit.title })),
  ];
  const seen = new Set<string>();
  const result: Suggestion[] = [];
  for (const candidate of candidates) {
    if (result.length === SUGGESTION_LIMIT) break;
    if (seen.has(candidate.url) || !matches(text, candidate.title, candidate.url)) continue;
    seen.add(candidate.url);
    result.push(candidate);
  }
  return result;
}

/** Whether typed text reads as an address rather than a search. */
export function looksLikeAddress(text: string): boolean {
  return /^(https?:|localhost)/i.test(text) || /\.[a-z]{2,}/i.test(text);
}

/** The subtitle of the typed row. */
export function typedRowSubtitle(text: string, settings: Pick<Settings, "searchEngine">): string {
  if (looksLikeAddress(text)) return "Open website";
  const engine = settings.searchEngine;
  if (engine === "custom") return "Search with your search engine";
  return "Search with " + engine.charAt(0).toUpperCase() + engine.slice(1);
}

export function sectionTitle(text: string): string {
  return text ? "Open a website or search" : "Recent websites";
}
