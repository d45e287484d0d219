import type { Visit } from "../state/types";

/** The visits whose title or address contains the text, ignoring case, in history order. */
export function filterHistory(history: readonly Visit[], query: string): Visit[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [...history];
  return history.filter(
    (visit) => visit.title.toLowerCase().includes(needle) || visit.url.toLowerCase().includes(needle),
  );
}

export type HistoryItem = { kind: "day"; key: string; label: string } | { kind: "visit"; visit: Visit; time: string };

/** The local calendar day of a time, or "" when the time does not parse. */
function dayKey(date: Date): string {
  return Number.isNaN(date.getTime()) ? "" : `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

/**
 * The history list with a day heading before every visit whose local date differs from the
 * previous visit's. Headings and times are written in the given locale (the user's when absent).
 */
export function historyItems(visits: readonly Visit[], locale?: string): HistoryItem[] {
  const dayFormat = new Intl.DateTimeFormat(locale, { weekday: "long", month: "long", day: "numeric" });
  const timeFormat = new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" });
  const items: HistoryItem[] = [];
  let previous: string | undefined;
  for (const visit of visits) {
    const date = new Date(visit.visitedAt);
    const key = dayKey(date);
    if (key !== previous) {
      items.push({ kind: "day", key: `${key}#${items.length}`, label: key ? dayFormat.format(date) : "Unknown date" });
      previous = key;
    }
    items.push({ kind: "visit", visit, time: key ? timeFormat.format(date) : "" });
  }
  return items;
}
