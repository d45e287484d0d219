// The browser window's dialogs: each kind of panel gets its frame and its contents.
import type { ComponentChildren } from "preact";
import type { State } from "../state/types";
import { closePanel } from "../ui/actions";
import type { Panel } from "../ui/viewState";
import { DialogFrame, type DialogSize } from "./DialogFrame";
import { DownloadsDialog } from "./DownloadsDialog";
import { FolderDialog } from "./FolderDialog";
import { HistoryDialog } from "./HistoryDialog";
import { SourceDialog } from "./SourceDialog";
import { SettingsDialog } from "./settings/SettingsDialog";

interface Frame {
  title: string;
  label?: string;
  size: DialogSize;
  body: ComponentChildren;
}

function frameOf(panel: Panel, state: State): Frame {
  switch (panel.kind) {
    case "settings":
      return {
        title: "Settings",
        label: "Pembrel settings",
        size: "settings",
        body: <SettingsDialog state={state} panel={panel} />,
      };
    case "history":
      return { title: "History", size: "ordinary", body: <HistoryDialog state={state} /> };
    case "downloads":
      return { title: "Downloads", size: "ordinary", body: <DownloadsDialog state={state} /> };
    case "source":
      return { title: "Source Code", size: "source", body: <SourceDialog state={state} /> };
    case "folder":
      return {
        title: panel.mode === "rename" ? "Rename" : "New Folder",
        size: "folder",
        body: <FolderDialog panel={panel} />,
      };
  }
}

export function PanelDialog({ panel, state }: { panel: Panel; state: State }) {
  const frame = frameOf(panel, state);
  return (
    <DialogFrame key={panel.kind} title={frame.title} label={frame.label} size={frame.size} onClose={closePanel}>
      {frame.body}
    </DialogFrame>
  );
}
