import { FolderPlus } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { openPanel } from "../ui/actions";
import { IconButton } from "./IconButton";

/** The heading of a section of saved links or history, with the section's one action. */
export function LibraryHeading({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <header class="library-heading">
      <span>{title}</span>
      {children}
    </header>
  );
}

/** The saved links' heading, wherever they are listed: its action makes a folder at the top. */
export function SavedHeading() {
  return (
    <LibraryHeading title="Saved">
      <IconButton
        icon={FolderPlus}
        size={14}
        label="New folder"
        onClick={() => openPanel({ kind: "folder", mode: "new", parent: "" })}
      />
    </LibraryHeading>
  );
}
