// The state of a long-used browser, as the controller publishes it: 100 tabs, 10,000 visits and
// 1,000 saved links (the same sizes as the controller's publication benchmark).

import { tabRecord } from "../src/state/tabRecord.mjs";

const HOUR = 3600 * 1000;

function id(prefix, n) {
  return prefix + String(n).padStart(24 - prefix.length, "0");
}

export function largeTab(i) {
  return tabRecord(
    id("t", i),
    `https://www.example${i}.test/articles/${i}?ref=home`,
    `Article number ${i} — a page with a typical title`,
    {
      pinned: i < 3,
      unloaded: i % 3 !== 0,
      favicon: `/favicon?url=https%3A%2F%2Fwww.example${i}.test%2F`,
    },
  );
}

export function largeVisit(i, now = Date.UTC(2026, 11, 15, 12)) {
  return {
    id: id("v", i),
    url: `https://news.example.test/2024/story-${i}/comments?page=2`,
    title: `Story ${i}: what happened next`,
    visitedAt: new Date(now - i * 60 * 1000 - (i % 7) * HOUR).toISOString(),
  };
}

export function largeState() {
  const tabs = Array.from({ length: 100 }, (_, i) => largeTab(i));
  const history = Array.from({ length: 10_000 }, (_, i) => largeVisit(i));
  const saved = Array.from({ length: 1_000 }, (_, i) =>
    i % 50 === 0
      ? { id: id("f", i), parentId: "", title: `Folder ${i / 50}`, url: "", folder: true }
      : {
          id: id("s", i),
          parentId: id("f", i - (i % 50)),
          title: `Reading list item ${i}`,
          url: `https://read.example.test/item/${i}`,
          folder: false,
        },
  );
  return {
    tabs,
    activeId: tabs[0].id,
    history,
    saved,
    downloads: [],
    extensions: [],
    shortcuts: [],
    settings: {},
    version: "1.0.0",
    packaged: false,
  };
}
