import { LoaderCircle, Pin, Volume1, Volume2, VolumeX, X } from "lucide-preact";
import { useState } from "preact/hooks";
import { command, commandOrThrow } from "../../controller/api";
import { tabTitle } from "../../logic/tabs";
import { hostName } from "../../logic/url";
import { tabMenu } from "../../menus/tabMenu";
import { snapshot } from "../../state/store";
import type { Tab } from "../../state/types";
import { closeAddressPanel, openAddressPanel } from "../../ui/actions";
import { patchView, view } from "../../ui/viewState";
import { SiteIcon } from "../SiteIcon";
import { hasAudio, shownVolume, tabSubtitle } from "./tabText";
import { closeVolumeSlider, useSliderAutoClose, VolumeSlider } from "./VolumeSlider";

export const TAB_DRAG_TYPE = "application/x-pembrel-tab";

interface Props {
  tab: Tab;
  active: boolean;
  /** Position badge shown while Ctrl is held, if this tab has one. */
  badge?: number;
  ctrlHeld: boolean;
  compact: boolean;
  sliderOpen: boolean;
  onDropTab(dragged: string, target: string): void;
}

async function openTabMenu(tab: Tab, x: number, y: number): Promise<void> {
  let pip = false;
  if (tab.url && !tab.unloaded) {
    try {
      pip = (await commandOrThrow("pip-available", tab.id)) === "true";
    } catch {
      pip = false;
    }
  }
  patchView({ menu: { kind: "context", x, y, items: tabMenu(snapshot.get(), tab, pip) }, submenu: null });
}

/** Moves the keyboard focus to the previous or next tab of the same list. */
function focusNeighbour(button: HTMLElement, step: 1 | -1): void {
  const list = button.closest(".tab-list");
  const buttons = [...(list?.querySelectorAll<HTMLElement>(":scope > .tab > .tab-main") ?? [])];
  buttons[buttons.indexOf(button) + step]?.focus();
}

function AudioIcon({ volume }: { volume: number }) {
  if (volume <= 0) return <VolumeX size={14} />;
  return volume < 1 ? <Volume1 size={14} /> : <Volume2 size={14} />;
}

export function TabRow({ tab, active, badge, ctrlHeld, compact, sliderOpen, onDropTab }: Props) {
  const [iconFailed, setIconFailed] = useState(false);
  const [dropTarget, setDropTarget] = useState(false);
  const state = snapshot.get();
  const host = hostName(tab.url);
  const title = tabTitle(tab, host);
  const volume = shownVolume(tab);
  const audio = hasAudio(tab, sliderOpen);
  const volumeText = sliderOpen || (volume > 0 && volume < 1);
  const showBadge = ctrlHeld && badge !== undefined;
  const showPin = tab.pinned || (!tab.private && !!tab.url);
  const autoClose = useSliderAutoClose(tab.id, sliderOpen);
  const percent = Math.round(sliderOpen ? (view.get().volumeDrag ?? tab.volume * 100) : volume * 100);

  const classes = [
    "tab",
    active && "selected",
    tab.private && "private",
    tab.pinned && "pinned",
    tab.unloaded && "unloaded",
    audio && "has-audio",
    volumeText && "has-volume-text",
    sliderOpen && "adjusting",
    compact && "compact",
    dropTarget && "drop-target",
  ]
    .filter(Boolean)
    .join(" ");

  const tooltip = compact ? `${title}\n${tab.url || "New Tab"}` : tab.url || "New Tab";

  const icon = tab.loading ? (
    <LoaderCircle size={16} class="site-icon spinning" aria-hidden="true" />
  ) : tab.favicon && !iconFailed ? (
    <img class="site-icon" src={tab.favicon} width={16} height={16} alt="" onError={() => setIconFailed(true)} />
  ) : (
    <SiteIcon fallback={tab.private ? "lock" : "globe"} />
  );

  const onAudio = (event: MouseEvent) => {
    event.stopPropagation();
    if (!active) void command("select-tab", tab.id);
    if (sliderOpen) closeVolumeSlider();
    else patchView({ volumeTab: tab.id, volumeDrag: null });
  };

  return (
    // The row is a list item holding the tab's own button and its small buttons side by side, so
    // every control is reachable and none is nested inside another.
    <div
      class={classes}
      role="listitem"
      title={tooltip}
      draggable={!sliderOpen}
      data-tab-id={tab.id}
      {...autoClose}
      onClick={() => void command("select-tab", tab.id)}
      onMouseDown={(event) => {
        if (event.button === 1) event.preventDefault();
      }}
      onAuxClick={(event) => {
        if (event.button === 1) {
          event.preventDefault();
          void command("close-tab", tab.id);
        }
      }}
      onDblClick={(event) => {
        if ((event.target as Element).closest(".tab-button, input")) return;
        const current = view.get();
        if (current.addressEntries[tab.id] && !current.panel) closeAddressPanel(tab.id);
        else openAddressPanel(tab.id, tab.url);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        void openTabMenu(tab, event.clientX, event.clientY);
      }}
      onDragStart={(event) => {
        event.dataTransfer?.setData(TAB_DRAG_TYPE, tab.id);
        if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
      }}
      onDragOver={(event) => {
        if (event.dataTransfer?.types.includes(TAB_DRAG_TYPE)) {
          event.preventDefault();
          setDropTarget(true);
        }
      }}
      onDragLeave={() => setDropTarget(false)}
      onDrop={(event) => {
        event.preventDefault();
        setDropTarget(false);
        const dragged = event.dataTransfer?.getData(TAB_DRAG_TYPE);
        if (dragged) onDropTab(dragged, tab.id);
      }}
    >
      <button
        type="button"
        class="tab-main"
        aria-current={active ? "page" : undefined}
        aria-label={compact || sliderOpen ? title : undefined}
        tabIndex={active ? 0 : -1}
        onKeyDown={(event) => {
          if (/^Arrow(Up|Down|Left|Right)$/.test(event.key)) {
            event.preventDefault();
            focusNeighbour(event.currentTarget, event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1);
          }
        }}
      >
        <span class="tab-icon">{compact && showBadge ? <span class="tab-badge">{badge}</span> : icon}</span>
        {!sliderOpen && !compact && (
          <span class="tab-text">
            <span class="tab-title">{title}</span>
            <span class="tab-subtitle">{tabSubtitle(tab, state.extensions)}</span>
          </span>
        )}
      </button>
      {sliderOpen && <VolumeSlider tabId={tab.id} volume={tab.volume} title={title} />}
      <span class="tab-accessories">
        {showBadge && !compact ? (
          <span class="tab-badge">{badge}</span>
        ) : (
          <>
            {audio && (
              <button
                type="button"
                class="tab-button audio-button"
                tabIndex={active ? 0 : -1}
                aria-label={`${tab.muted ? "Adjust volume (muted)" : "Adjust volume"}${volumeText ? `, ${percent}%` : ""}`}
                aria-expanded={sliderOpen}
                onClick={onAudio}
                onDblClick={(event) => event.stopPropagation()}
              >
                <AudioIcon volume={volume} />
                {volumeText && <span class="volume-text">{percent}%</span>}
              </button>
            )}
            {showPin && !compact && (
              <button
                type="button"
                class="tab-button pin-button"
                tabIndex={active ? 0 : -1}
                aria-label={tab.pinned ? "Unpin tab" : "Pin tab"}
                title={tab.pinned ? "Unpin tab" : "Pin tab"}
                onClick={(event) => {
                  event.stopPropagation();
                  void command("pin-tab", tab.id);
                }}
              >
                {tab.pinned ? <Pin size={14} fill="currentColor" /> : <Pin size={14} />}
              </button>
            )}
          </>
        )}
        {!tab.pinned && (
          <button
            type="button"
            class="tab-button close-button"
            tabIndex={active ? 0 : -1}
            aria-label="Close tab"
            title="Close tab"
            onClick={(event) => {
              event.stopPropagation();
              void command("close-tab", tab.id);
            }}
          >
            <X size={14} />
          </button>
        )}
      </span>
    </div>
  );
}
