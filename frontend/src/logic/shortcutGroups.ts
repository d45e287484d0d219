import type { Shortcut } from "../state/types";

/** The shortcuts whose title or group contains the text (ignoring case), grouped in first-seen order. */
export function shortcutGroups(shortcuts: readonly Shortcut[], query: string): [string, Shortcut[]][] {
  const needle = query.trim().toLowerCase();
  const groups = new Map<string, Shortcut[]>();
  for (const shortcut of shortcuts) {
    if (needle && !shortcut.title.toLowerCase().includes(needle) && !shortcut.group.toLowerCase().includes(needle))
      continue;
    const list = groups.get(shortcut.group) ?? [];
    list.push(shortcut);
    groups.set(shortcut.group, list);
  }
  return [...groups];
}
