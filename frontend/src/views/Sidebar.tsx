import { History, Plus, Puzzle, X } from "lucide-preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { updateSettings } from "../controller/api";
import { shortcutText } from "../logic/keys";
import { clampSidebarWidth } from "../logic/layout";
import { hostName } from "../logic/url";
import { historyRowMenu, sidebarMenu } from "../menus/smallMenus";
import type { State, Visit } from "../state/types";
import { newTabWithPanel, openAddress, openPanel, openSettings } from "../ui/actions";
import { scheduleMeasure } from "../ui/measurement";
import { patchView, type ViewState } from "../ui/viewState";
import { IconButton } from "./IconButton";
import { LibraryHeading, SavedHeading } from "./LibraryHeading";
import { SavedTree } from "./SavedTree";
import { SearchField } from "./SearchField";
import { SiteIcon } from "./SiteIcon";
import { TabList } from "./tabs/TabList";

const HISTORY_LIMIT = 40;

function contains(text: string, ...fields: string[]): boolean {
  const needle = text.toLowerCase();
  return fields.some((field) => field.toLowerCase().includes(needle));
}

function HistoryRow({ visit }: { visit: Visit }) {
  return (
    <button
      type="button"
      class="saved-row link"
      title={visit.url}
      onClick={() => void openAddress(visit.url, true)}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        patchView({
          menu: { kind: "context", x: event.clientX, y: event.clientY, items: historyRowMenu(visit) },
          submenu: null,
        });
      }}
    >
      <SiteIcon url={visit.url} fallback="clock" />
      <span class="saved-title">{visit.title || hostName(visit.url)}</span>
      <span class="saved-host">{hostName(visit.url)}</span>
    </button>
  );
}

/** Measures the scroll area's inner height, which decides how many tab rows fit. */
function useInnerHeight(ref: { current: HTMLElement | null }): number {
  const [height, setHeight] = useState(0);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the element is observed once; the observer follows its size
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const read = () => {
      const style = getComputedStyle(element);
      setHeight(element.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom));
    };
    read();
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return height;
}

function Resizer({ width }: { width: number }) {
  const onPointerDown = (event: PointerEvent) => {
    event.preventDefault();
    const handle = event.currentTarget as HTMLElement;
    handle.setPointerCapture(event.pointerId);
    const startX = event.clientX;
    let current = width;
    const move = (moveEvent: PointerEvent) => {
      current = clampSidebarWidth(width + moveEvent.clientX - startX);
      patchView({ sidebarDragWidth: current });
      scheduleMeasure();
    };
    const up = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", up);
      patchView({ sidebarDragWidth: null });
      if (current !== width) void updateSettings({ sidebarWidth: current });
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", up);
  };
  return (
    <div
      class="sidebar-resizer"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      onPointerDown={onPointerDown}
    />
  );
}

export function Sidebar({ state, ui, width }: { state: State; ui: ViewState; width: number }) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const size = useInnerHeight(scrollRef);
  const search = ui.sidebarSearch;
  const tabs = search ? state.tabs.filter((tab) => contains(search, tab.title, tab.url)) : state.tabs;
  const showSaved = state.saved.length > 0;
  const library = showSaved || !!search;
  const history = search
    ? state.history.filter((visit) => contains(search, visit.title, visit.url)).slice(0, HISTORY_LIMIT)
    : [];
  const newTabKey = shortcutText(state.shortcuts, "new-tab");

  const onEmptyContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    patchView({ menu: { kind: "context", x: event.clientX, y: event.clientY, items: sidebarMenu() }, submenu: null });
  };

  return (
    <aside class="sidebar" aria-label="Tabs and library">
      <div class="sidebar-scroll" ref={scrollRef} onContextMenu={onEmptyContextMenu}>
        <div class="tab-list" role="list" aria-label="Browser tabs">
          <TabList state={state} ui={ui} placement="sidebar" size={size} tabs={tabs} library={library} />
          {state.tabs.length === 0 && !search && (
            <div role="listitem" class="list-slot">
              <button type="button" class="tab new-tab-row" onClick={() => void newTabWithPanel(false)}>
                <span class="tab-icon">
                  <Plus size={16} aria-hidden="true" />
                </span>
                <span class="tab-text">
                  <span class="tab-title">New Tab</span>
                </span>
                {newTabKey && <kbd class="key-hint">{newTabKey}</kbd>}
              </button>
            </div>
          )}
        </div>
        {library && (
          <div class="library">
            {showSaved && (
              <section class="library-section" aria-label="Saved">
                <SavedHeading />
                <SavedTree saved={state.saved} expanded={ui.expandedFolders} search={search || undefined} />
              </section>
            )}
            {search && (
              <section class="library-section" aria-label="History">
                <LibraryHeading title="History">
                  <IconButton
                    icon={History}
                    size={14}
                    label="Open history"
                    onClick={() => openPanel({ kind: "history" })}
                  />
                </LibraryHeading>
                {history.length === 0 ? (
                  <p class="library-empty">No matching history.</p>
                ) : (
                  history.map((visit) => <HistoryRow key={visit.id} visit={visit} />)
                )}
              </section>
            )}
          </div>
        )}
      </div>
      <div class="sidebar-footer">
        <SearchField
          label="Search tabs and history"
          value={search}
          onInput={(sidebarSearch) => patchView({ sidebarSearch })}
        >
          {search && (
            <IconButton icon={X} size={13} label="Clear search" onClick={() => patchView({ sidebarSearch: "" })} />
          )}
        </SearchField>
        <button
          type="button"
          class="round-button"
          aria-label="Extensions"
          title="Extensions"
          onClick={() => openSettings("Extensions")}
        >
          <Puzzle size={15} />
        </button>
      </div>
      <Resizer width={width} />
    </aside>
  );
}
