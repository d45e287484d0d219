import { Ellipsis } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import type { LayoutMode } from "../logic/layout";
import type { PermissionPrompt } from "../logic/permissionPrompt";
import { activeTab } from "../logic/tabs";
import { workspaceMenu } from "../menus/workspaceMenu";
import type { State } from "../state/types";
import { patchView, type ViewState } from "../ui/viewState";
import { FindBar } from "./FindBar";
import { PageArea } from "./PageArea";
import type { StoreCandidate } from "./useStoreFallback";

/** Whether the controller reports the pointer over the menu button's area above the page. */
function useMenuHovered(): boolean {
  const [hovered, setHovered] = useState(false);
  useEffect(() => {
    const onHover = (event: Event) => {
      const ids = (event as CustomEvent<unknown>).detail;
      setHovered(Array.isArray(ids) && ids.includes("menu"));
    };
    window.addEventListener("pembrel:chrome-hover", onHover);
    return () => window.removeEventListener("pembrel:chrome-hover", onHover);
  }, []);
  return hovered;
}

function WorkspaceMenuButton({ state, ui }: { state: State; ui: ViewState }) {
  const hovered = useMenuHovered();
  const open = ui.menu?.kind === "workspace";
  const toggle = (event: MouseEvent) => {
    if (open) {
      patchView({ menu: null, submenu: null });
      return;
    }
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const x = box.left + box.width / 2 - 134;
    patchView({
      menu: { kind: "workspace", x, y: box.bottom + 4, items: workspaceMenu(state), focusFirst: event.detail === 0 },
      submenu: null,
      savedPopover: null,
    });
  };
  return (
    <div class={`menu-reveal${hovered || open ? " revealed" : ""}`} data-region="menu">
      <button
        type="button"
        class="menu-button"
        aria-label="Workspace menu"
        title="Workspace menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        <Ellipsis size={18} />
      </button>
    </div>
  );
}

export function Workspace({
  state,
  ui,
  layout,
  storeCandidate,
  prompt,
}: {
  state: State;
  ui: ViewState;
  layout: LayoutMode;
  storeCandidate: StoreCandidate | null;
  prompt: PermissionPrompt | null;
}) {
  return (
    <div class="workspace">
      {layout === "hidden-layout" && <WorkspaceMenuButton state={state} ui={ui} />}
      {ui.findQuery !== null && <FindBar query={ui.findQuery} />}
      <PageArea state={state} ui={ui} tab={activeTab(state)} storeCandidate={storeCandidate} prompt={prompt} />
    </div>
  );
}
