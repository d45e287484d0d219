import {
  ArrowLeft,
  ArrowRight,
  Copy,
  Download,
  Minus,
  PanelLeft,
  Plus,
  RefreshCw,
  Square,
  Star,
  X,
} from "lucide-preact";
import type { ComponentChild } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { command, restartApp, startWindowDrag } from "../controller/api";
import { desktopMode } from "../controller/connection";
import { withShortcut } from "../logic/keys";
import type { LayoutMode } from "../logic/layout";
import { activeTab } from "../logic/tabs";
import { titleBarMenu } from "../menus/smallMenus";
import type { State } from "../state/types";
import { newTabWithPanel, openPanel, toggleSidebar } from "../ui/actions";
import { patchView, type ViewState } from "../ui/viewState";
import { TabList } from "./tabs/TabList";

/** Elements of the title bar that keep their own pointer behaviour. */
const INTERACTIVE = "button, input, .tab, .context-menu";

function WindowButtons({ state }: { state: State }) {
  const restored = state.maximized || state.fullscreen;
  return (
    <div class="window-controls" data-region="controls">
      <button
        type="button"
        class="window-button"
        aria-label="Minimize"
        title="Minimize"
        disabled={!desktopMode}
        onClick={() => void command("minimize")}
      >
        <Minus size={15} strokeWidth={1.5} />
      </button>
      <button
        type="button"
        class="window-button"
        aria-label={restored ? "Restore Down" : "Maximize"}
        title={restored ? "Restore Down" : "Maximize"}
        disabled={!desktopMode}
        onClick={() => void command(state.fullscreen ? "fullscreen" : "maximize")}
      >
        {restored ? <Copy size={13} strokeWidth={1.5} /> : <Square size={12} strokeWidth={1.5} />}
      </button>
      <button
        type="button"
        class="window-button close"
        aria-label="Close window"
        title="Close window"
        disabled={!desktopMode}
        onClick={() => void command("close-window")}
      >
        <X size={16} strokeWidth={1.5} />
      </button>
    </div>
  );
}

function sidebarButtonLabel(state: State, layout: LayoutMode): string {
  if (layout !== "hidden-layout") return withShortcut("Hide sidebar", state.shortcuts, "toggle-sidebar");
  const label = state.settings.tabLayout === "top" ? "Show tabs" : "Show sidebar";
  return withShortcut(label, state.shortcuts, "toggle-sidebar");
}

function Toolbar({ state, ui, layout }: { state: State; ui: ViewState; layout: LayoutMode }) {
  const tab = activeTab(state);
  const top = layout === "top-layout";
  const toggleSaved = (event: MouseEvent) => {
    if (ui.savedPopover) {
      patchView({ savedPopover: null });
      return;
    }
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    patchView({ savedPopover: { x: box.left + box.width / 2, y: box.bottom + 6 }, menu: null, submenu: null });
  };
  const button = (
    label: string,
    content: ComponentChild,
    onClick: (event: MouseEvent) => void,
    extra: Record<string, unknown> = {},
  ) => (
    <button type="button" class="icon-button" aria-label={label} title={label} onClick={onClick} {...extra}>
      {content}
    </button>
  );
  return (
    <div class="toolbar" role="toolbar" aria-label="Browser toolbar">
      {!top && button(sidebarButtonLabel(state, layout), <PanelLeft size={16} />, toggleSidebar)}
      {button("Back", <ArrowLeft size={16} />, () => void command("back"), { disabled: !tab?.canGoBack })}
      {button("Forward", <ArrowRight size={16} />, () => void command("forward"), { disabled: !tab?.canGoForward })}
      {top &&
        button("Saved", <Star size={16} />, toggleSaved, {
          class: `icon-button saved-button${ui.savedPopover ? " active" : ""}`,
          "aria-expanded": !!ui.savedPopover,
        })}
      {state.downloads.length > 0 &&
        button(withShortcut("Downloads", state.shortcuts, "downloads"), <Download size={16} />, () =>
          openPanel({ kind: "downloads" }),
        )}
      {state.updateReady && (
        <button type="button" class="update-button" onClick={() => void restartApp()}>
          <RefreshCw size={13} aria-hidden="true" />
          <span>{`Install Pembrel ${state.updateReady} and relaunch`}</span>
        </button>
      )}
      {!top &&
        button(
          withShortcut("New tab", state.shortcuts, "new-tab"),
          <Plus size={17} />,
          () => void newTabWithPanel(false),
        )}
    </div>
  );
}

function TabStrip({ state, ui }: { state: State; ui: ViewState }) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const read = () => setWidth(element.clientWidth);
    read();
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div class="tab-strip" ref={ref}>
      <div class="tab-list" role="list" aria-label="Browser tabs">
        <TabList state={state} ui={ui} placement="top" size={width} tabs={state.tabs} library={false} />
      </div>
      <button
        type="button"
        class="icon-button strip-new-tab"
        aria-label={withShortcut("New tab", state.shortcuts, "new-tab")}
        title={withShortcut("New tab", state.shortcuts, "new-tab")}
        onClick={() => void newTabWithPanel(false)}
      >
        <Plus size={17} />
      </button>
    </div>
  );
}

export function TitleBar({ state, ui, layout }: { state: State; ui: ViewState; layout: LayoutMode }) {
  const top = layout === "top-layout";
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || event.detail > 1) return;
    const target = event.target as Element;
    if (target.closest(INTERACTIVE) || target.closest(".window-controls")) return;
    void startWindowDrag();
  };
  const onDoubleClick = (event: MouseEvent) => {
    if ((event.target as Element).closest(INTERACTIVE)) return;
    void command(state.fullscreen ? "fullscreen" : "maximize");
  };
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    if (state.packaged || (event.target as Element).closest(".window-controls")) return;
    patchView({
      menu: { kind: "context", x: event.clientX, y: event.clientY, items: titleBarMenu(state) },
      submenu: null,
    });
  };
  return (
    <header class="titlebar" onPointerDown={onPointerDown} onDblClick={onDoubleClick} onContextMenu={onContextMenu}>
      <h1 class="visually-hidden">Pembrel</h1>
      <div class="drag-area" data-region="drag" />
      {!state.packaged && <Toolbar state={state} ui={ui} layout={layout} />}
      {top && <TabStrip state={state} ui={ui} />}
      <WindowButtons state={state} />
    </header>
  );
}
