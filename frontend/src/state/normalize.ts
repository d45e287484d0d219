import type { Settings, State } from "./types";

export const defaultSettings: Readonly<Settings> = Object.freeze({
  searchEngine: "google",
  customSearchURL: "",
  tabLayout: "sidebar",
  sidebarVisible: true,
  sidebarWidth: 272,
  transparentBorder: false,
  theme: "system",
  downloadDirectory: "",
  alwaysOnTop: false,
  closeAfterUnload: false,
  camera: "ask",
  microphone: "ask",
  location: "ask",
});

export function initialState(): State {
  return {
    tabs: [],
    activeId: "",
    history: [],
    saved: [],
    downloads: [],
    extensions: [],
    shortcuts: [],
    settings: { ...defaultSettings },
    version: "0.1.0",
    packaged: false,
  };
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/**
 * Makes any received snapshot safe for the views: the lists are always lists and the
 * settings are the defaults with whatever the controller sent laid over them.
 */
export function normalizeState(raw: unknown): State {
  const input = record(raw);
  return {
    ...initialState(),
    ...(input as Partial<State>),
    activeId: typeof input.activeId === "string" ? input.activeId : "",
    tabs: list(input.tabs),
    history: list(input.history),
    saved: list(input.saved),
    downloads: list(input.downloads),
    extensions: list(input.extensions),
    shortcuts: list(input.shortcuts),
    settings: { ...defaultSettings, ...(record(input.settings) as Partial<Settings>) },
  };
}
