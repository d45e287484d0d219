// Where the browser window's dialogs live. Each kind of panel gets its frame here; the contents
// of each dialog are components of their own in this folder.
import type { ComponentType } from "preact";
import type { State } from "../state/types";
import { closePanel } from "../ui/actions";
import type { Panel, ViewState } from "../ui/viewState";
import { DialogFrame } from "./DialogFrame";

export interface DialogBodyProps<P extends Panel = Panel> {
  state: State;
  ui: ViewState;
  panel: P;
}

/** The contents of each dialog, by panel kind; a kind without contents shows an empty frame. */
export const dialogBodies: Partial<Record<Panel["kind"], ComponentType<DialogBodyProps>>> = {};

function frameOf(panel: Panel): { title: string; label?: string; size: "ordinary" | "settings" | "folder" | "source" } {
  switch (panel.kind) {
    case "settings":
      return { title: "Settings", label: "Pembrel settings", size: "settings" };
    case "history":
      return { title: "History", size: "ordinary" };
    case "downloads":
      return { title: "Downloads", size: "ordinary" };
    case "source":
      return { title: "Source Code", size: "source" };
    case "folder":
      return { title: panel.mode === "rename" ? "Rename" : "New Folder", size: "folder" };
  }
}

export function DialogHost({ state, ui }: { state: State; ui: ViewState }) {
  const panel = ui.panel;
  if (!panel) return null;
  const Body = dialogBodies[panel.kind];
  const frame = frameOf(panel);
  return (
    <DialogFrame key={panel.kind} title={frame.title} label={frame.label} size={frame.size} onClose={closePanel}>
      {Body && <Body state={state} ui={ui} panel={panel} />}
    </DialogFrame>
  );
}
