// What the user's actions do: shared by buttons, menus, keys and the controller's shortcut events.
import { command, isCommandName, navigate, showUpdateAvailableDialog, updateSettings } from "../controller/api";
import { activeTab, neighbourTab, tabAtPosition, zoomAfter } from "../logic/tabs";
import { snapshot } from "../state/store";
import type { ExtensionReview } from "../state/types";
import { errorMessage, showToast } from "./toast";
import { type Panel, patchView, type SettingsPage, view } from "./viewState";

function state() {
  return snapshot.get();
}

export function openAddressPanel(tabId: string, text: string): void {
  if (state().packaged || !tabId) return;
  patchView({
    addressEntries: { ...view.get().addressEntries, [tabId]: { text, selected: 0 } },
    menu: null,
    submenu: null,
    savedPopover: null,
    panel: null,
  });
}

export function closeAddressPanel(tabId: string): void {
  const { [tabId]: _closed, ...rest } = view.get().addressEntries;
  patchView({ addressEntries: rest });
}

/** Opens the address panel for the active tab, filled with its address. */
export function editActiveAddress(): void {
  const tab = activeTab(state());
  if (tab) openAddressPanel(tab.id, tab.url);
}

export function openPanel(panel: Panel): void {
  const { addressEntries } = view.get();
  const { [state().activeId]: _closed, ...rest } = addressEntries;
  patchView({ panel, addressEntries: rest, menu: null, submenu: null, savedPopover: null });
}

export function openSettings(page: SettingsPage = "General"): void {
  openPanel({ kind: "settings", page });
}

export function closePanel(): void {
  patchView({ panel: null });
}

export function closeMenus(): void {
  if (view.get().menu || view.get().submenu) patchView({ menu: null, submenu: null });
}

export function closeSavedPopover(): void {
  if (view.get().savedPopover) patchView({ savedPopover: null });
}

export async function newTabWithPanel(isPrivate = false): Promise<void> {
  const id = await command(isPrivate ? "new-private-tab" : "new-tab");
  if (id) openAddressPanel(id, "");
}

/** Opens an address; links from the sidebar, history and saved rows open in a new tab first. */
export async function openAddress(text: string, inNewTab: boolean): Promise<void> {
  let tabId = state().activeId;
  if (inNewTab) {
    const id = await command("new-tab");
    if (!id) return;
    tabId = id;
  }
  await navigate(text);
  const { [tabId]: _closed, ...rest } = view.get().addressEntries;
  patchView({ addressEntries: rest, panel: null, menu: null, submenu: null, savedPopover: null, sidebarSearch: "" });
}

export function openFindBar(): void {
  patchView({ findQuery: "" });
}

export function closeFindBar(): void {
  if (view.get().findQuery === null) return;
  patchView({ findQuery: null });
  void command("find", "", JSON.stringify({ query: "", backward: false }));
}

export async function copyToClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    showToast("Copied to clipboard");
  } catch (error) {
    showToast(errorMessage(error));
  }
}

export function makeApp(name: string, url: string): void {
  void command("make-app-window", "", JSON.stringify({ name, url }));
}

export function toggleSidebar(): void {
  void updateSettings({ sidebarVisible: !state().settings.sidebarVisible });
}

/** Opens the review dialog for the controller's answer to a prepared install. */
function showReview(answer: string | null): void {
  if (!answer) return;
  try {
    const review = JSON.parse(answer) as Partial<ExtensionReview>;
    if (typeof review.token !== "string") throw new Error("no token");
    patchView({
      review: { token: review.token, title: String(review.title ?? ""), detail: String(review.detail ?? "") },
    });
  } catch {
    showToast("The extension review could not be read.");
  }
}

/** Asks the controller to prepare an extension install; its review opens the review dialog. */
export async function prepareExtension(link: string): Promise<void> {
  showReview(await command("extension-prepare", "", link));
}

/** Lets the user pick a package or folder; an empty answer means the choice was cancelled. */
export async function chooseExtensionFile(): Promise<void> {
  showReview(await command("extension-choose-file"));
}

/** Closes the review at once and sends the user's answer with its token. */
export function answerReview(install: boolean): void {
  const review = view.get().review;
  if (!review) return;
  patchView({ review: null });
  void command(install ? "extension-install" : "extension-cancel", "", review.token);
}

/** Selects the tab `step` places away from the active one, wrapping around. */
function selectNeighbour(step: 1 | -1): void {
  const current = state();
  const next = neighbourTab(current.tabs, current.activeId, step);
  if (next) void command("select-tab", next.id);
}

/** Sends the zoom that the action makes of the active tab's. */
function zoomActiveTab(action: "zoom-in" | "zoom-out" | "zoom-reset"): void {
  void command("zoom", "", String(zoomAfter(action, activeTab(state())?.zoom ?? 1)));
}

/** The shortcut actions that the window runs itself; every other action is sent as a command. */
export const WINDOW_ACTIONS: Readonly<Record<string, () => void>> = {
  "open-address": editActiveAddress,
  open: editActiveAddress,
  "new-tab": () => void newTabWithPanel(false),
  "new-private-tab": () => void newTabWithPanel(true),
  settings: () => openSettings("General"),
  "check-updates": () => {
    if (!state().packaged) void showUpdateAvailableDialog();
  },
  history: () => openPanel({ kind: "history" }),
  "show-history": () => openPanel({ kind: "history" }),
  downloads: () => openPanel({ kind: "downloads" }),
  find: openFindBar,
  source: () => openPanel({ kind: "source" }),
  "toggle-sidebar": toggleSidebar,
  "next-tab": () => selectNeighbour(1),
  "previous-tab": () => selectNeighbour(-1),
  "zoom-in": () => zoomActiveTab("zoom-in"),
  "zoom-out": () => zoomActiveTab("zoom-out"),
  "zoom-reset": () => zoomActiveTab("zoom-reset"),
};

/** Runs a shortcut action, whether from a key press or from the controller. */
export function runAction(action: string): void {
  const numbered = /^select-tab-(\d+)$/.exec(action);
  if (numbered) {
    const target = tabAtPosition(state().tabs, Number(numbered[1]));
    if (target) void command("select-tab", target.id);
    return;
  }
  const own = Object.hasOwn(WINDOW_ACTIONS, action) ? WINDOW_ACTIONS[action] : undefined;
  if (own) own();
  // The controller's shortcut table and its command tables agree; an action of neither is not
  // sent.
  else if (isCommandName(action)) void command(action);
}

/** Escape: the most transient thing open closes first. */
export function handleEscape(): boolean {
  const current = view.get();
  if (current.menu) {
    closeMenus();
    return true;
  }
  if (current.savedPopover) {
    closeSavedPopover();
    return true;
  }
  if (current.volumeTab) {
    patchView({ volumeTab: null, volumeDrag: null });
    return true;
  }
  let handled = false;
  if (current.review) {
    answerReview(false);
    return true;
  }
  if (current.installLink !== null) {
    patchView({ installLink: null });
    return true;
  }
  if (current.panel) {
    closePanel();
    handled = true;
  } else if (current.addressEntries[state().activeId]) {
    closeAddressPanel(state().activeId);
    handled = true;
  }
  if (current.findQuery !== null) {
    closeFindBar();
    handled = true;
  }
  return handled;
}
