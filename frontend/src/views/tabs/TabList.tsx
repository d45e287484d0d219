import { ChevronDown, Volume2, VolumeX } from "lucide-preact";
import { command } from "../../controller/api";
import { hasNumberBadge } from "../../logic/keys";
import { chooseVisible, fitCount, overflowLabel, type Placement } from "../../logic/tabFit";
import { pinnedFirst, reorderedIds, tabTitle } from "../../logic/tabs";
import { hostName } from "../../logic/url";
import type { State, Tab } from "../../state/types";
import type { MenuItem } from "../../ui/menuModel";
import { patchView, type ViewState } from "../../ui/viewState";
import { TabRow } from "./TabRow";

interface Props {
  state: State;
  ui: ViewState;
  placement: Placement;
  /** The measured container size (sidebar scroll height or strip width). */
  size: number;
  /** Tabs to list (the sidebar passes them filtered by its search). */
  tabs: Tab[];
  library: boolean;
}

function overflowItems(hidden: Tab[]): MenuItem[] {
  return hidden.map((tab) => ({
    title: tabTitle(tab, hostName(tab.url)),
    icon: tab.muted ? VolumeX : tab.audible ? Volume2 : undefined,
    image: !tab.muted && !tab.audible ? tab.favicon : undefined,
    run: () => void command("select-tab", tab.id),
    secondary: () => void command("close-tab", tab.id),
  }));
}

export function TabList({ state, ui, placement, size, tabs, library }: Props) {
  const ordered = pinnedFirst(tabs);
  const count =
    size > 0 ? fitCount({ placement, size, tabs: ordered, library, sliderTabId: ui.volumeTab ?? undefined }) : "all";
  const { visible, hidden } = chooseVisible(ordered, count, state.activeId);
  const positions = new Map(pinnedFirst(state.tabs).map((tab, index) => [tab.id, index + 1]));

  const onDropTab = (dragged: string, target: string) => {
    const order = reorderedIds(state.tabs, dragged, target);
    if (order) void command("reorder-tabs", "", JSON.stringify(order));
  };

  const toggleOverflow = (event: MouseEvent) => {
    if (ui.menu?.kind === "overflow") {
      patchView({ menu: null, submenu: null });
      return;
    }
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    patchView({
      menu: {
        kind: "overflow",
        x: box.left,
        y: box.bottom + 4,
        items: overflowItems(hidden),
        focusFirst: event.detail === 0,
      },
      submenu: null,
    });
  };

  return (
    <>
      {visible.map((tab) => {
        const position = positions.get(tab.id) ?? 0;
        return (
          <TabRow
            key={tab.id}
            tab={tab}
            active={tab.id === state.activeId}
            badge={hasNumberBadge(state.shortcuts, position) ? position : undefined}
            ctrlHeld={ui.ctrlHeld}
            compact={placement === "top" && tab.pinned}
            sliderOpen={ui.volumeTab === tab.id}
            onDropTab={onDropTab}
          />
        );
      })}
      {hidden.length > 0 && (
        <div role="listitem" class="list-slot">
          <button
            type="button"
            class="overflow-button"
            aria-label={overflowLabel(hidden.length)}
            title={overflowLabel(hidden.length)}
            aria-haspopup="menu"
            aria-expanded={ui.menu?.kind === "overflow"}
            onClick={toggleOverflow}
          >
            <ChevronDown size={14} aria-hidden="true" />
            <span>{hidden.length}</span>
          </button>
        </div>
      )}
    </>
  );
}
