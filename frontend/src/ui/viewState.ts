// The window's view state: everything the views keep besides the snapshot.
import { Observable } from "../state/store";
import type { ExtensionReview } from "../state/types";
import type { MenuItem } from "./menuModel";

export interface AddressEntry {
  text: string;
  /** 0 is the typed row, 1 to 7 the suggestions. */
  selected: number;
}

export type PanelKind = "settings" | "history" | "downloads" | "source" | "folder";
export type SettingsPage = "General" | "Shortcuts" | "Extensions" | "Privacy" | "About";

export type Panel =
  | { kind: "settings"; page: SettingsPage }
  | { kind: "history" }
  | { kind: "downloads" }
  | { kind: "source" }
  | { kind: "folder"; mode: "new"; parent: string }
  | { kind: "folder"; mode: "rename"; entry: string; title: string };

export interface OpenMenu {
  kind: "context" | "overflow" | "workspace";
  x: number;
  y: number;
  items: MenuItem[];
  /** Keyboard-opened menus focus their first item. */
  focusFirst?: boolean;
}

export interface OpenSubmenu {
  index: number;
  x: number;
  y: number;
  focusFirst?: boolean;
}

export interface ViewState {
  addressEntries: Record<string, AddressEntry>;
  panel: Panel | null;
  menu: OpenMenu | null;
  submenu: OpenSubmenu | null;
  savedPopover: { x: number; y: number } | null;
  findQuery: string | null;
  volumeTab: string | null;
  /** The slider's value (0 to 100) while it is being dragged. */
  volumeDrag: number | null;
  ctrlHeld: boolean;
  sidebarSearch: string;
  sidebarDragWidth: number | null;
  expandedFolders: ReadonlySet<string>;
  stripSize: number;
  /** The install-from-link dialog's text; the dialog is open while it is not null. */
  installLink: string | null;
  /** The extension review waiting for the user's answer. */
  review: ExtensionReview | null;
  /** The last "store-placed" answer and the candidate it belongs to. */
  storePlaced: { key: string; placed: boolean } | null;
}

export function initialViewState(): ViewState {
  return {
    addressEntries: {},
    panel: null,
    menu: null,
    submenu: null,
    savedPopover: null,
    findQuery: null,
    volumeTab: null,
    volumeDrag: null,
    ctrlHeld: false,
    sidebarSearch: "",
    sidebarDragWidth: null,
    expandedFolders: new Set(),
    stripSize: 0,
    installLink: null,
    review: null,
    storePlaced: null,
  };
}

export const view = new Observable<ViewState>(initialViewState());

export function patchView(changes: Partial<ViewState>): void {
  view.update((current) => ({ ...current, ...changes }));
}

/** Whether anything covers the page views (the address panel or a dialog). */
export function overlayOpen(state: ViewState, activeId: string): boolean {
  return !!state.addressEntries[activeId] || !!state.panel || state.installLink !== null || !!state.review;
}
