import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { setOverlayVisible } from "../controller/api";
import { connection } from "../controller/connection";
import { DialogHost } from "../dialogs/DialogHost";
import { layoutMode } from "../logic/layout";
import { activeTab } from "../logic/tabs";
import { permissionPrompts } from "../state/permissionPrompts";
import { snapshot } from "../state/store";
import { useObservable } from "../state/useObservable";
import { closeMenus, closeSavedPopover, openAddressPanel, prepareExtension, runAction } from "../ui/actions";
import { installKeyboard } from "../ui/keyboard";
import { frontEndWantsKeyboard, keyboardWantChanged } from "../ui/keyboardFocus";
import { observeMeasuredElements, scheduleMeasure } from "../ui/measurement";
import { errorMessage, showToast, toast } from "../ui/toast";
import { overlayOpen, patchView, view } from "../ui/viewState";
import { ContextMenu } from "./ContextMenu";
import { SavedPopover } from "./SavedPopover";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { Toast } from "./Toast";
import { storeCandidate, useStoreFallback } from "./useStoreFallback";
import { Workspace } from "./Workspace";

/** Page events the window reacts to as a whole. */
function usePageEvents(): void {
  useEffect(() => {
    const handlers: Record<string, (detail: unknown) => void> = {
      "pembrel:shortcut": (action) => typeof action === "string" && runAction(action),
      "pembrel:menu-dismiss": () => {
        closeMenus();
        closeSavedPopover();
      },
      "pembrel:ctrl": (held) => patchView({ ctrlHeld: held === true }),
      "pembrel:store-install": (address) => typeof address === "string" && void prepareExtension(address),
    };
    const listeners = Object.entries(handlers).map(([name, handle]) => {
      const listener = (event: Event) => handle((event as CustomEvent).detail);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    });
    return () => {
      for (const remove of listeners) remove();
    };
  }, []);
}

/** Connects once; a new window on a blank tab starts with the address panel open. */
function useConnection(): void {
  useEffect(() => {
    connection()
      .then(() => {
        const state = snapshot.get();
        const tab = activeTab(state);
        if (!state.packaged && tab && (!tab.url || tab.url === "about:blank")) openAddressPanel(tab.id, "");
      })
      .catch((error) => showToast(errorMessage(error)));
  }, []);
}

function useChangeEffect<T>(value: T, effect: (value: T, previous: T | undefined) => void): void {
  const previous = useRef<T | undefined>(undefined);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the effect runs when the value changes, whichever callback this render passed
  useEffect(() => {
    if (Object.is(previous.current, value)) return;
    const before = previous.current;
    previous.current = value;
    effect(value, before);
  }, [value]);
}

export function BrowserWindow() {
  const state = useObservable(snapshot);
  const ui = useObservable(view);
  const prompts = useObservable(permissionPrompts);
  const prompt = prompts.find((candidatePrompt) => candidatePrompt.tabId === state.activeId) ?? null;
  const message = useObservable(toast);
  const layout = layoutMode(state);
  const candidate = useStoreFallback(storeCandidate(state));
  const width = ui.sidebarDragWidth ?? state.settings.sidebarWidth;

  useConnection();
  usePageEvents();
  useEffect(() => installKeyboard(), []);

  useEffect(() => {
    document.documentElement.dataset.theme = state.settings.theme;
  }, [state.settings.theme]);

  // A storage problem reported by the controller is worth a notice whenever it changes.
  useChangeEffect(state.storageError ?? "", (error) => error && showToast(error));

  // The controller hides the page views while something covers them.
  useChangeEffect(overlayOpen(ui, state.activeId), (visible, before) => {
    if (before !== undefined || visible) void setOverlayVisible(visible);
  });

  // After the overlay call, so that a page the overlay uncovers shows when it gets the keys. The
  // first state may already ask for the keys (a permission question from a page that loaded
  // before the front end did); otherwise the page keeps them at first.
  useChangeEffect(frontEndWantsKeyboard(ui, state.activeId, prompt !== null), (wanted, before) => {
    if (before !== undefined || wanted) keyboardWantChanged(wanted);
  });

  // Address entries of tabs that are gone are dropped.
  useEffect(() => {
    const ids = new Set(state.tabs.map((candidateTab) => candidateTab.id));
    const entries = Object.keys(ui.addressEntries);
    if (entries.some((id) => !ids.has(id))) {
      patchView({
        addressEntries: Object.fromEntries(Object.entries(ui.addressEntries).filter(([id]) => ids.has(id))),
      });
    }
  }, [state.tabs, ui.addressEntries]);

  // A layout change closes what was placed for the old layout.
  useChangeEffect(layout, (_layout, before) => {
    if (before !== undefined && (view.get().savedPopover || view.get().menu?.kind === "overflow")) {
      patchView({ savedPopover: null, ...(view.get().menu?.kind === "overflow" ? { menu: null, submenu: null } : {}) });
    }
  });

  // The overflow list closes once no tab is hidden any more.
  useEffect(() => {
    if (ui.menu?.kind === "overflow" && !document.querySelector(".overflow-button"))
      patchView({ menu: null, submenu: null });
  });

  // Measure whenever something that moves the page area or a region changed.
  // biome-ignore lint/correctness/useExhaustiveDependencies: each of these values moves the page area or a chrome region, which the measurement reads from the page
  useLayoutEffect(() => {
    observeMeasuredElements();
    scheduleMeasure();
  }, [
    layout,
    ui.sidebarDragWidth,
    ui.findQuery !== null,
    ui.menu,
    ui.submenu,
    ui.savedPopover,
    candidate?.key,
    state.settings.transparentBorder,
    state.settings.sidebarWidth,
    message !== "",
    prompt,
  ]);

  useEffect(() => {
    window.addEventListener("resize", scheduleMeasure);
    return () => window.removeEventListener("resize", scheduleMeasure);
  }, []);

  const classes = [
    "app",
    layout,
    state.settings.transparentBorder && "transparent-border",
    state.packaged && "site-app",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <div class={classes} style={{ "--sidebar-width": `${width}px` }}>
      <TitleBar state={state} ui={ui} layout={layout} />
      <div class="window-body">
        {layout === "sidebar-layout" && <Sidebar state={state} ui={ui} width={width} />}
        <Workspace state={state} ui={ui} layout={layout} storeCandidate={candidate} prompt={prompt} />
      </div>
      <SavedPopover state={state} ui={ui} />
      <DialogHost state={state} ui={ui} />
      <ContextMenu />
      <Toast />
    </div>
  );
}
