// The preview's stand-in for the controller's commands: enough to work on the interface in an
// ordinary browser. Every function changes the given draft state in place.

import type { COMMAND_NAMES } from "../controller/commandNames";
import { accessSummary } from "../logic/extensionAccess";
import { resolvePreviewAddress } from "../logic/search";
import { storeId } from "../logic/storeLink";
import { hostName } from "../logic/url";
import { tabRecord } from "../state/tabRecord.mjs";
import type { Key, State, Tab } from "../state/types";
import { newId } from "./ids";
import { buildShortcuts, resetShortcut, setShortcut } from "./shortcuts";

/** What the preview's sample extension asks for. */
const SAMPLE_PERMISSIONS = ["storage"];

export const DESKTOP_ONLY = "This action is available in the Pembrel desktop app.";

export class CommandError extends Error {}

export interface PreviewContext {
  state: State;
  /** Closed non-private tabs, most recent last, for "reopen-tab". */
  closed: Tab[];
  openWindow(url: string, features: string): void;
}

export function newTab(url: string, isPrivate: boolean): Tab {
  return tabRecord(newId(), url, "New Tab", { private: isPrivate });
}

function findTab(state: State, id: string): Tab | undefined {
  return state.tabs.find((tab) => tab.id === (id || state.activeId));
}

function requireTab(state: State, id: string): Tab {
  const tab = findTab(state, id);
  if (!tab) throw new CommandError("Tab no longer exists");
  return tab;
}

function activate(state: State, tab: Tab): void {
  state.activeId = tab.id;
  if (tab.url) tab.unloaded = false;
}

function pinnedFirstInPlace(state: State): void {
  state.tabs = [...state.tabs.filter((tab) => tab.pinned), ...state.tabs.filter((tab) => !tab.pinned)];
}

function closeTabs(context: PreviewContext, remove: (tab: Tab) => boolean): void {
  const { state } = context;
  for (const tab of state.tabs.filter(remove)) if (!tab.private) context.closed.push({ ...tab });
  state.tabs = state.tabs.filter((tab) => !remove(tab));
  if (state.tabs.length === 0) {
    const blank = newTab("", false);
    state.tabs.push(blank);
    state.activeId = blank.id;
  }
}

function unload(tab: Tab): void {
  tab.unloaded = true;
  tab.loading = false;
  tab.audible = false;
}

function decodeJSON(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function setZoom(tab: Tab, zoom: number): void {
  if (!Number.isFinite(zoom)) throw new CommandError("Zoom must be a finite number");
  tab.zoom = Math.min(5, Math.max(0.25, zoom));
}

function isDescendant(state: State, id: string, ancestor: string): boolean {
  for (let current = id, steps = 0; current && steps <= state.saved.length; steps++) {
    if (current === ancestor) return true;
    current = state.saved.find((entry) => entry.id === current)?.parentId ?? "";
  }
  return false;
}

/** The active tab (or a new one) takes the resolved address of typed text. */
export function previewNavigate(state: State, text: string): void {
  const address = resolvePreviewAddress(text, state.settings);
  let tab = findTab(state, "");
  if (!tab) {
    tab = newTab("", false);
    state.tabs.push(tab);
    state.activeId = tab.id;
  }
  tab.url = address;
  tab.title = hostName(address) || address;
  tab.unloaded = false;
  tab.loading = false;
  delete tab.error;
}

function decodeKey(text: string): Key {
  const value = decodeJSON(text) as Partial<Key> | undefined;
  if (!value || typeof value.code !== "number" || !Number.isInteger(value.code)) {
    throw new CommandError("The shortcut key could not be read.");
  }
  return { code: value.code, ctrl: value.ctrl === true, alt: value.alt === true, shift: value.shift === true };
}

/** A command's simulation; a text it returns is the command's answer, anything else answers nothing. */
type Handler = (context: PreviewContext, a: string, b: string) => unknown;

/** A name of the controller's command tables: the preview simulates none other. */
type ListedCommand = (typeof COMMAND_NAMES)[number];

/** Appends a new tab and makes it the active one; answers its ID. */
function openTab(state: State, url: string, isPrivate: boolean): string {
  const tab = newTab(url, isPrivate);
  state.tabs.push(tab);
  activate(state, tab);
  return tab.id;
}

/** "zoom-in" and "zoom-out": one step from the tab's zoom. */
function zoomBy(step: number): Handler {
  return ({ state }, a) => {
    const tab = requireTab(state, a);
    setZoom(tab, tab.zoom + step);
  };
}

const HANDLERS: Partial<Record<ListedCommand, Handler>> = {
  "new-tab": ({ state }, _a, b) => openTab(state, b, false),
  "new-private-tab": ({ state }) => openTab(state, "", true),
  "select-tab": ({ state }, a) => activate(state, requireTab(state, a)),
  "next-tab": ({ state }) => selectRelative(state, 1),
  "previous-tab": ({ state }) => selectRelative(state, -1),
  "close-tab": (context, a) => {
    const { state } = context;
    const tab = findTab(state, a);
    if (tab?.pinned) {
      unload(tab);
      const next = state.tabs.find((other) => !other.pinned);
      if (next) activate(state, next);
      else openTab(state, "", false);
      return;
    }
    closeTabs(context, (other) => other.id === (a || state.activeId));
  },
  "remove-pin": (context, a) => closeTabs(context, (tab) => tab.id === (a || context.state.activeId)),
  "close-all-tabs": (context) => closeTabs(context, (tab) => !tab.pinned),
  "close-other-tabs": (context, a) => {
    const keep = findTab(context.state, a)?.id;
    closeTabs(context, (tab) => !tab.pinned && tab.id !== keep);
  },
  "close-tabs-below": (context, a) => {
    const index = context.state.tabs.findIndex((tab) => tab.id === findTab(context.state, a)?.id);
    closeTabs(context, (tab) => !tab.pinned && context.state.tabs.indexOf(tab) > index);
  },
  "reopen-tab": ({ state, closed }) => {
    const last = closed.pop();
    if (!last) return;
    const tab = { ...last, id: newId(), audible: false, unloaded: true, pinned: false };
    state.tabs.push(tab);
    activate(state, tab);
  },
  "duplicate-tab": ({ state }, a) => {
    const source = findTab(state, a);
    if (!source) return;
    const copy = { ...newTab(source.url, source.private), title: source.title, favicon: source.favicon };
    state.tabs.splice(state.tabs.indexOf(source) + 1, 0, copy);
    activate(state, copy);
  },
  "pin-tab": ({ state }, a) => {
    const tab = findTab(state, a);
    if (!tab) return;
    if (tab.private) throw new CommandError("Private tabs cannot be pinned");
    tab.pinned = !tab.pinned;
    pinnedFirstInPlace(state);
  },
  "unload-tab": ({ state }, a) => {
    const tab = findTab(state, a);
    if (tab) unload(tab);
  },
  reload: ({ state }, a) => {
    const tab = findTab(state, a);
    if (!tab?.url) throw new CommandError("No website is open");
    tab.unloaded = false;
    delete tab.error;
    if (tab.id !== state.activeId) activate(state, tab);
  },
  "toggle-mute": ({ state }, a) => {
    const tab = requireTab(state, a);
    tab.muted = !tab.muted;
    if (!tab.muted && tab.volume <= 0) tab.volume = 1;
  },
  "set-volume": ({ state }, a, b) => {
    const value = decodeJSON(b) as { volume?: unknown } | undefined;
    if (!value || typeof value.volume !== "number" || !Number.isFinite(value.volume)) {
      throw new CommandError("Invalid volume");
    }
    const tab = requireTab(state, a);
    tab.volume = Math.round(Math.min(1, Math.max(0, value.volume)) * 100) / 100;
    tab.muted = tab.volume <= 0;
  },
  zoom: ({ state }, a, b) => setZoom(requireTab(state, a), b.trim() === "" ? NaN : Number(b)),
  "zoom-in": zoomBy(0.1),
  "zoom-out": zoomBy(-0.1),
  "zoom-reset": ({ state }, a) => setZoom(requireTab(state, a), 1),
  "reorder-tabs": ({ state }, _a, b) => {
    const ids = decodeJSON(b);
    const byId = new Map(state.tabs.map((tab) => [tab.id, tab]));
    if (
      !Array.isArray(ids) ||
      ids.length !== state.tabs.length ||
      new Set(ids).size !== ids.length ||
      !ids.every((id) => typeof id === "string" && byId.has(id))
    ) {
      throw new CommandError("Invalid tab order");
    }
    state.tabs = ids.flatMap((id) => byId.get(id as string) ?? []);
    pinnedFirstInPlace(state);
  },
  "save-link": ({ state }, a) => {
    const tab = findTab(state, a);
    if (!tab?.url) return;
    const index = state.saved.findIndex((entry) => entry.url === tab.url);
    if (index >= 0) state.saved.splice(index, 1);
    else state.saved.push({ id: newId(), parentId: "", title: tab.title, url: tab.url, folder: false });
  },
  "new-folder": ({ state }, a, b) => {
    const name = b.trim();
    if (!name) throw new CommandError("Enter a folder name");
    const parent = state.saved.some((entry) => entry.folder && entry.id === a) ? a : "";
    state.saved.push({ id: newId(), parentId: parent, title: name, url: "", folder: true });
  },
  "rename-saved": ({ state }, a, b) => {
    const title = b.trim();
    if (!title) throw new CommandError("Enter a name");
    for (const entry of state.saved) if (entry.id === a) entry.title = title;
  },
  "move-saved": ({ state }, a, b) => {
    const entry = state.saved.find((candidate) => candidate.id === a);
    if (!entry) return;
    if (b && isDescendant(state, b, a))
      throw new CommandError("A folder cannot be moved into itself or its descendants");
    entry.parentId = state.saved.some((folder) => folder.folder && folder.id === b) ? b : "";
  },
  "remove-saved": ({ state }, a) => {
    const removed = new Set([a]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const entry of state.saved) {
        if (!removed.has(entry.id) && removed.has(entry.parentId)) {
          removed.add(entry.id);
          grew = true;
        }
      }
    }
    state.saved = state.saved.filter((entry) => !removed.has(entry.id));
  },
  "delete-history": ({ state }, a) => {
    state.history = state.history.filter((visit) => visit.id !== a);
  },
  "clear-history": ({ state }, _a, b) => {
    const days = /^\d+$/.test(b.trim()) ? Number(b) : NaN;
    if (!(days >= 1)) {
      state.history = [];
      return;
    }
    const cutoff = Date.now() - days * 86_400_000;
    state.history = state.history.filter((visit) => Date.parse(visit.visitedAt) >= cutoff);
  },
  "clear-downloads": ({ state }) => {
    state.downloads = state.downloads.filter((download) => download.state === "downloading");
  },
  "extension-prepare": (_context, _a, b) => {
    if ("error" in storeId(b)) throw new CommandError("This Chrome Web Store link does not identify an extension.");
    return JSON.stringify({
      token: newId(),
      title: "Install Preview Extension?",
      detail: `This extension will be able to:\n\n${accessSummary(SAMPLE_PERMISSIONS, [])}\n\nThis preview adds a sample extension to the list; nothing is downloaded.`,
    });
  },
  "extension-install": ({ state }, _a, b) => {
    if (state.extensions.some((extension) => extension.id === b)) return;
    state.extensions.push({
      id: b,
      name: "Preview Extension",
      version: "1.0",
      summary: "A sample extension of the interface preview.",
      permissions: [...SAMPLE_PERMISSIONS],
      websiteAccess: [],
      enabled: true,
    });
  },
  "extension-cancel": () => {},
  "extension-remove": ({ state }, a) => {
    state.extensions = state.extensions.filter((extension) => extension.id !== a);
  },
  "extension-enable": ({ state }, a, b) => {
    for (const extension of state.extensions) if (extension.id === a) extension.enabled = b === "true";
  },
  "extension-private": ({ state }, a, b) => {
    for (const extension of state.extensions) if (extension.id === a) extension.private = b === "true";
  },
  "set-shortcut": ({ state }, a, b) => {
    state.shortcuts = setShortcut(state.shortcuts, a, b ? decodeKey(b) : null);
  },
  "reset-shortcut": ({ state }, a) => {
    state.shortcuts = resetShortcut(state.shortcuts, a);
  },
  "reset-shortcuts": ({ state }) => {
    state.shortcuts = buildShortcuts();
  },
  "store-placed": () => "false",
  "make-app-window": (context, _a, b) => {
    const details = (decodeJSON(b) ?? {}) as { name?: unknown; url?: unknown };
    const query = new URLSearchParams({
      window: "make-app",
      name: typeof details.name === "string" ? details.name : "",
      url: typeof details.url === "string" ? details.url : "",
    });
    context.openWindow(`?${query.toString()}`, "popup,width=430,height=500");
  },
};

function selectRelative(state: State, step: 1 | -1): void {
  const n = state.tabs.length;
  if (n === 0) return;
  const index = state.tabs.findIndex((tab) => tab.id === state.activeId);
  const next = step === 1 ? (index + 1) % n : (index + n - 1) % n;
  activate(state, state.tabs[next]);
}

function selectNumbered(state: State, name: string): boolean {
  const match = /^select-tab-(\d+)$/.exec(name);
  if (!match) return false;
  const n = Number(match[1]);
  if (n >= 1 && state.tabs.length > 0) activate(state, state.tabs[Math.min(n, state.tabs.length) - 1]);
  return true;
}

/** Runs one command on the draft; throws CommandError with the user's message on failure. */
export function runPreviewCommand(context: PreviewContext, name: string, a: string, b: string): string {
  const { state } = context;
  try {
    if (selectNumbered(state, name)) return "";
    const handler = (HANDLERS as Record<string, Handler | undefined>)[name];
    if (!handler) throw new CommandError(DESKTOP_ONLY);
    const answer = handler(context, a, b);
    return typeof answer === "string" ? answer : "";
  } finally {
    if (!state.tabs.some((tab) => tab.id === state.activeId)) state.activeId = state.tabs.at(-1)?.id ?? "";
  }
}
