import type { SavedLink, Settings, Tab, Visit } from "../state/types";

export type SuggestionKind = "tab" | "saved" | "history";

export interface Suggestion {
  kind: SuggestionKind;
  url: string;
  title: string;
  favicon?: string;
}

export const SUGGESTION_LIMIT = 7;

interface Candidate {
  title: string;
  url: string;
}

/**
 * A list's lower-case titles and addresses in one text, each followed by a line break, so that
 * one search of the text finds the next matching record however long the history is. `starts`
 * holds where each record begins. Typed text never holds a line break, so a match never spans
 * two fields.
 */
interface SearchText {
  text: string;
  starts: number[];
}

const SEPARATOR = "\n";

// Made once per list (a published state keeps a list that did not change as the same array),
// from the records' own lower-case texts, which outlive the list that a new visit replaced.
const searchTexts = new WeakMap<readonly Candidate[], SearchText>();
const recordTexts = new WeakMap<Candidate, string>();

function recordText(item: Candidate): string {
  let text = recordTexts.get(item);
  if (text === undefined) {
    text = item.title.toLowerCase() + SEPARATOR + item.url.toLowerCase() + SEPARATOR;
    recordTexts.set(item, text);
  }
  return text;
}

function searchText(list: readonly Candidate[]): SearchText {
  let search = searchTexts.get(list);
  if (!search) {
    const texts = list.map(recordText);
    const starts = new Array<number>(texts.length);
    let offset = 0;
    texts.forEach((text, i) => {
      starts[i] = offset;
      offset += text.length;
    });
    search = { text: texts.join(""), starts };
    searchTexts.set(list, search);
  }
  return search;
}

/** The record that holds the text's offset `at`. */
function recordAt(starts: readonly number[], at: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= at) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The indices of the list's records whose title or address contains `needle`, in order. */
function* matching(list: readonly Candidate[], needle: string): Generator<number> {
  if (needle.includes(SEPARATOR)) {
    for (let i = 0; i < list.length; i++) {
      if (list[i].title.toLowerCase().includes(needle) || list[i].url.toLowerCase().includes(needle)) yield i;
    }
    return;
  }
  const { text, starts } = searchText(list);
  let from = 0;
  while (from < text.length) {
    const at = text.indexOf(needle, from);
    if (at < 0) return;
    const record = recordAt(starts, at);
    yield record;
    from = record + 1 < starts.length ? starts[record + 1] : text.length;
  }
}

/** Open tabs, then saved links, then history, each address once (the first wins), at most seven. */
export function buildSuggestions(
  typed: string,
  tabs: readonly Tab[],
  saved: readonly SavedLink[],
  history: readonly Visit[],
): Suggestion[] {
  const text = typed.trim().toLowerCase();
  const seen = new Set<string>();
  const result: Suggestion[] = [];
  const collect = <T extends Candidate>(
    list: readonly T[],
    usable: (item: T) => boolean,
    suggestion: (item: T) => Suggestion,
  ) => {
    // Stops as soon as the list is full, so a short text looks at a few records only.
    for (const i of matching(list, text)) {
      if (result.length === SUGGESTION_LIMIT) return;
      const item = list[i];
      if (!usable(item) || seen.has(item.url)) continue;
      seen.add(item.url);
      result.push(suggestion(item));
    }
  };
  collect(
    tabs,
    (tab) => Boolean(tab.url),
    (tab) => ({ kind: "tab", url: tab.url, title: tab.title, favicon: tab.favicon }),
  );
  collect(
    saved,
    (link) => !link.folder && Boolean(link.url),
    (link) => ({ kind: "saved", url: link.url, title: link.title }),
  );
  collect(
    history,
    () => true,
    (visit) => ({ kind: "history", url: visit.url, title: visit.title }),
  );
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
  return `Search with ${engine.charAt(0).toUpperCase()}${engine.slice(1)}`;
}

export function sectionTitle(text: string): string {
  return text ? "Open a website or search" : "Recent websites";
}
