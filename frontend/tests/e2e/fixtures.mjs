// Preview states for the scenarios: a few realistic tabs, saved links and history.

import { tabRecord } from "../../src/state/tabRecord.mjs";

const shortcut = (id, action, title, group, key) => ({ id, action, title, group, ...(key ? { key } : {}) });

/** The browser's default bindings, as the controller publishes them. */
export const defaultShortcuts = [
  shortcut("new-window", "new-window", "New Window", "Tabs and Navigation", { code: 0x4e, ctrl: true }),
  shortcut("new-tab", "new-tab", "New Tab", "Tabs and Navigation", { code: 0x54, ctrl: true }),
  shortcut("new-private-tab", "new-private-tab", "New Private Tab", "Tabs and Navigation", {
    code: 0x4e,
    ctrl: true,
    shift: true,
  }),
  shortcut("open-tabs", "open-address", "Open Tabs and History", "Tabs and Navigation", { code: 0x50, ctrl: true }),
  shortcut("open-address", "open-address", "Open Location", "Tabs and Navigation", { code: 0x4c, ctrl: true }),
  shortcut("history", "history", "Show History", "Tabs and Navigation", { code: 0x48, ctrl: true }),
  shortcut("downloads", "downloads", "Show Downloads", "Tabs and Navigation", { code: 0x4a, ctrl: true }),
  shortcut("close-tab", "close-tab", "Close Tab", "Tabs and Navigation", { code: 0x57, ctrl: true }),
  shortcut("reopen-tab", "reopen-tab", "Reopen Last Closed Tab", "Tabs and Navigation", {
    code: 0x54,
    ctrl: true,
    shift: true,
  }),
  shortcut("back", "back", "Back", "Tabs and Navigation", { code: 0x25, alt: true }),
  shortcut("forward", "forward", "Forward", "Tabs and Navigation", { code: 0x27, alt: true }),
  shortcut("toggle-sidebar", "toggle-sidebar", "Show or Hide Sidebar", "Tabs and Navigation", {
    code: 0x42,
    ctrl: true,
  }),
  ...Array.from({ length: 9 }, (_, i) =>
    shortcut(`select-tab-${i + 1}`, `select-tab-${i + 1}`, `Switch to Tab ${i + 1}`, "Tabs and Navigation", {
      code: 0x31 + i,
      ctrl: true,
    }),
  ),
  shortcut("reload", "reload", "Reload", "Page", { code: 0x52, ctrl: true }),
  shortcut("find", "find", "Find in Page", "Page", { code: 0x46, ctrl: true }),
  shortcut("source", "source", "View Source", "Page", { code: 0x49, ctrl: true }),
  shortcut("settings", "settings", "Settings", "App and Window", { code: 0xbc, ctrl: true }),
];

/** A small site icon: a coloured tile with a letter, as a data address like the engine's. */
export function icon(letter, colour) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" rx="8" fill="${colour}"/><text x="16" y="22.5" font-family="sans-serif" font-size="18" font-weight="700" fill="#fff" text-anchor="middle">${letter}</text></svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
}

/**
 * The last local noon: visits are timed back from it rather than from now, so that the days the
 * history dialog heads them with are the same whatever the hour the scenarios run at.
 */
function lastNoon() {
  const now = new Date();
  const noon = new Date(now);
  noon.setHours(12, 0, 0, 0);
  if (noon > now) noon.setDate(noon.getDate() - 1);
  return noon.getTime();
}

const hoursBeforeNoon = (hours) => new Date(lastNoon() - hours * 3_600_000).toISOString();

export function browsingState(settings = {}) {
  return {
    tabs: [
      tabRecord("a00000000000000000000001", "https://mail.example.com/inbox", "Inbox — Mail", {
        pinned: true,
        favicon: icon("M", "#d9534f"),
      }),
      tabRecord("a00000000000000000000002", "https://music.example.org/album/42", "Evening Playlist", {
        pinned: true,
        audible: true,
        volume: 0.5,
        favicon: icon("♪", "#1db954"),
      }),
      tabRecord(
        "a00000000000000000000003",
        "https://developer.mozilla.org/en-US/docs/Web",
        "Web technology for developers",
        {
          canGoBack: true,
          favicon: icon("M", "#1b1b1b"),
        },
      ),
      tabRecord("a00000000000000000000004", "https://news.ycombinator.com/", "Hacker News", {
        favicon: icon("Y", "#ff6600"),
      }),
      tabRecord("a00000000000000000000005", "https://www.wikipedia.org/", "Wikipedia", {
        unloaded: true,
        favicon: icon("W", "#6b6b6b"),
      }),
      tabRecord(
        "a00000000000000000000006",
        "https://github.com/preactjs/preact",
        "preactjs/preact: Fast 3kB React alternative",
        { audible: true, favicon: icon("P", "#673ab8") },
      ),
      tabRecord("a00000000000000000000007", "https://weather.example.com/lisbon", "Lisbon weather", {
        favicon: icon("☀", "#f0a500"),
      }),
    ],
    activeId: "a00000000000000000000003",
    history: [
      {
        id: "h1",
        url: "https://developer.mozilla.org/en-US/docs/Web",
        title: "Web technology for developers",
        visitedAt: hoursBeforeNoon(1),
      },
      {
        id: "h2",
        url: "https://www.example.com/travel/lisbon",
        title: "A weekend in Lisbon",
        visitedAt: hoursBeforeNoon(3),
      },
      {
        id: "h3",
        url: "https://example.net/recipes/bread",
        title: "Sourdough bread recipe",
        visitedAt: hoursBeforeNoon(30),
      },
    ],
    saved: [
      { id: "s1", parentId: "", title: "Reading", url: "", folder: true },
      { id: "s2", parentId: "s1", title: "The Rust Book", url: "https://doc.rust-lang.org/book/", folder: false },
      {
        id: "s3",
        parentId: "",
        title: "Preact guide",
        url: "https://preactjs.com/guide/v10/getting-started",
        folder: false,
      },
      { id: "s4", parentId: "", title: "Lucide icons", url: "https://lucide.dev/icons/", folder: false },
    ],
    downloads: [],
    extensions: [],
    shortcuts: defaultShortcuts,
    settings: { theme: "light", tabLayout: "sidebar", sidebarVisible: true, ...settings },
    version: "1.0.3",
    packaged: false,
  };
}

export function manyTabsState(count, settings = {}) {
  const state = browsingState(settings);
  state.tabs = Array.from({ length: count }, (_, i) =>
    tabRecord(`b${String(i).padStart(23, "0")}`, `https://site${i + 1}.example.com/`, `Site ${i + 1}`),
  );
  state.activeId = state.tabs[0].id;
  return state;
}

const MiB = 1024 * 1024;

/** A state for the dialogs: the full shortcut table (the preview supplies it), visits over several days, downloads and extensions. */
export function dialogState(settings = {}) {
  const state = browsingState(settings);
  state.shortcuts = [];
  state.history = [
    {
      id: "h1",
      url: "https://developer.mozilla.org/en-US/docs/Web",
      title: "Web technology for developers",
      visitedAt: hoursBeforeNoon(0.5),
    },
    {
      id: "h2",
      url: "https://www.example.com/travel/lisbon",
      title: "A weekend in Lisbon",
      visitedAt: hoursBeforeNoon(0.9),
    },
    { id: "h3", url: "https://news.ycombinator.com/", title: "Hacker News", visitedAt: hoursBeforeNoon(1.2) },
    {
      id: "h4",
      url: "https://example.net/recipes/bread",
      title: "Sourdough bread recipe",
      visitedAt: hoursBeforeNoon(26),
    },
    { id: "h5", url: "https://weather.example.com/lisbon", title: "Lisbon weather", visitedAt: hoursBeforeNoon(27) },
    {
      id: "h6",
      url: "https://github.com/preactjs/preact",
      title: "preactjs/preact: Fast 3kB React alternative",
      visitedAt: hoursBeforeNoon(50),
    },
    { id: "h7", url: "https://lucide.dev/icons/", title: "", visitedAt: hoursBeforeNoon(75) },
  ];
  state.downloads = [
    {
      id: "d1",
      url: "https://example.com/q3.pdf",
      filename: "quarterly-report.pdf",
      path: "/home/ana/Downloads/quarterly-report.pdf",
      received: 1536,
      total: 3 * MiB,
      state: "downloading",
    },
    {
      id: "d2",
      url: "https://example.com/setup",
      filename: "pembrel-setup.exe",
      path: "/home/ana/Downloads/pembrel-setup.exe",
      received: 734_003,
      total: 0,
      state: "downloading",
    },
    {
      id: "d3",
      url: "https://example.com/photos.zip",
      filename: "holiday-photos.zip",
      path: "/home/ana/Downloads/holiday-photos.zip",
      received: 52 * MiB,
      total: 52 * MiB,
      state: "completed",
    },
    {
      id: "d4",
      url: "https://example.com/data.csv",
      filename: "survey-results.csv",
      path: "/home/ana/Downloads/survey-results.csv",
      received: 20_480,
      total: 409_600,
      state: "interrupted",
      error: "The network connection was lost.",
    },
    {
      id: "d5",
      url: "https://example.com/notes.txt",
      filename: "notes.txt",
      path: "/home/ana/Downloads/notes.txt",
      received: 812,
      total: 812,
      state: "completed",
    },
  ];
  state.extensions = [
    {
      id: "abcdefghijklmnopabcdefghijklmnop",
      name: "Tab Notes",
      version: "2.4.1",
      summary: "Keep a short note beside every tab.",
      permissions: ["storage", "tabs"],
      websiteAccess: ["<all_urls>"],
      actionPage: "popup.html",
      optionsPage: "options.html",
      enabled: true,
      private: true,
      folder: "abcdefghijklmnopabcdefghijklmnop-1a2b3c4d",
    },
    {
      id: "ponmlkjihgfedcbaponmlkjihgfedcba",
      name: "Reading Ruler",
      version: "1.0.7",
      summary: "Highlights the line you are reading.",
      permissions: [],
      websiteAccess: ["https://*.example.com/*"],
      optionsPage: "options.html",
      enabled: false,
      folder: "ponmlkjihgfedcbaponmlkjihgfedcba-9f8e7d6c",
      error: "Pembrel could not load this extension: The extension's folder is missing.",
    },
    {
      id: "aaaabbbbccccddddeeeeffffgggghhhh",
      name: "Quiet Mode",
      version: "0.3",
      summary: "Mutes autoplaying videos.",
      permissions: [],
      websiteAccess: [],
      enabled: true,
      folder: "aaaabbbbccccddddeeeeffffgggghhhh-0a0b0c0d",
    },
  ];
  state.settings.downloadDirectory = "/home/ana/Downloads";
  return state;
}
