import { useState } from "preact/hooks";
import { command } from "../controller/api";
import { closePanel } from "../ui/actions";
import type { Panel } from "../ui/viewState";
import { TextField } from "./TextField";

export function FolderDialog({ panel }: { panel: Extract<Panel, { kind: "folder" }> }) {
  const [name, setName] = useState(panel.mode === "rename" ? panel.title : "");
  const trimmed = name.trim();
  return (
    <form
      class="dialog-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!trimmed) return;
        if (panel.mode === "rename") void command("rename-saved", panel.entry, trimmed);
        else void command("new-folder", panel.parent, trimmed);
        closePanel();
      }}
    >
      <TextField label="Folder name" placeholder="New Folder" required maxLength={120} value={name} onInput={setName} />
      <div class="dialog-buttons">
        <button type="button" class="secondary-button" onClick={closePanel}>
          Cancel
        </button>
        <button type="submit" class="primary-button" disabled={!trimmed}>
          {panel.mode === "rename" ? "Rename" : "Create Folder"}
        </button>
      </div>
    </form>
  );
}
