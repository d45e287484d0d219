// The browser state as the controller publishes it (JSON member names).

export interface Tab {
  id: string;
  url: string;
  title: string;
  private: boolean;
  pinned: boolean;
  unloaded: boolean;
  loading: boolean;
  canGoBack: boolean;
  canGoForward: boolean;
  muted: boolean;
  volume: number;
  audible: boolean;
  zoom: number;
  error?: string;
  favicon?: string;
  unloadAt?: string;
}

export interface Visit {
  id: string;
  url: string;
  title: string;
  visitedAt: string;
}

export interface SavedLink {
  id: string;
  parentId: string;
  title: string;
  url: string;
  folder: boolean;
}

export interface Download {
  id: string;
  url: string;
  filename: string;
  path: string;
  received: number;
  total: number;
  state: "downloading" | "completed" | "interrupted" | "cancelled" | string;
  error?: string;
}

export interface Extension {
  id: string;
  name: string;
  version: string;
  summary: string;
  permissions: string[];
  websiteAccess: string[];
  optionsPage?: string;
  actionPage?: string;
  enabled: boolean;
  private?: boolean;
  folder?: string;
  error?: string;
}

export interface Key {
  code: number;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
}

export interface Shortcut {
  id: string;
  action: string;
  title: string;
  group: string;
  key?: Key;
  customized?: boolean;
}

export type TabLayout = "sidebar" | "top";
export type Theme = "system" | "light" | "dark";
export type PermissionAnswer = "ask" | "allow" | "deny";

export interface Settings {
  searchEngine: string;
  customSearchURL: string;
  tabLayout: TabLayout;
  sidebarVisible: boolean;
  sidebarWidth: number;
  transparentBorder: boolean;
  theme: Theme;
  downloadDirectory: string;
  alwaysOnTop: boolean;
  windowWidth?: number;
  windowHeight?: number;
  windowMaximized?: boolean;
  closeAfterUnload: boolean;
  camera: PermissionAnswer;
  microphone: PermissionAnswer;
  location: PermissionAnswer;
}

export interface State {
  tabs: Tab[];
  activeId: string;
  history: Visit[];
  saved: SavedLink[];
  downloads: Download[];
  extensions: Extension[];
  installing?: string;
  shortcuts: Shortcut[];
  settings: Settings;
  version: string;
  storageError?: string;
  packaged: boolean;
  maximized?: boolean;
  fullscreen?: boolean;
  updateReady?: string;
}

/** The review the controller answers to "extension-prepare". */
export interface ExtensionReview {
  token: string;
  title: string;
  detail: string;
}
