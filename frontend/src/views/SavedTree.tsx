import { ChevronRight, Folder } from "lucide-preact";
import { hostName } from "../logic/url";
import { savedLinkMenu } from "../menus/smallMenus";
import { snapshot } from "../state/store";
import type { SavedLink } from "../state/types";
import { openAddress } from "../ui/actions";
import { patchView, view } from "../ui/viewState";
import { SiteIcon } from "./SiteIcon";

const MAX_DEPTH = 12;

interface Props {
  saved: readonly SavedLink[];
  expanded: ReadonlySet<string>;
  /** Filters links by title and address, showing every folder open. */
  search?: string;
}

function toggleFolder(id: string): void {
  const next = new Set(view.get().expandedFolders);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  patchView({ expandedFolders: next });
}

function openMenu(entry: SavedLink, event: MouseEvent): void {
  event.preventDefault();
  event.stopPropagation();
  patchView({
    menu: { kind: "context", x: event.clientX, y: event.clientY, items: savedLinkMenu(snapshot.get(), entry) },
    submenu: null,
  });
}

function matches(entry: SavedLink, search: string): boolean {
  const text = search.toLowerCase();
  return entry.title.toLowerCase().includes(text) || entry.url.toLowerCase().includes(text);
}

function Rows({ saved, expanded, search, parent, depth }: Props & { parent: string; depth: number }) {
  const entries = saved.filter((entry) => entry.parentId === parent);
  return (
    <>
      {entries.map((entry) => {
        const indent = { paddingLeft: `${12 + 14 * depth}px` };
        if (entry.folder) {
          const open = !!search || expanded.has(entry.id);
          return (
            <div key={entry.id} role="treeitem" aria-expanded={open}>
              <button
                type="button"
                class="saved-row folder"
                style={indent}
                onClick={() => toggleFolder(entry.id)}
                onContextMenu={(event) => openMenu(entry, event)}
              >
                <ChevronRight size={13} class={`chevron${open ? " turned" : ""}`} aria-hidden="true" />
                <Folder size={15} class="site-icon" aria-hidden="true" />
                <span class="saved-title">{entry.title}</span>
              </button>
              {open && depth < MAX_DEPTH && (
                <div role="group">
                  <Rows saved={saved} expanded={expanded} search={search} parent={entry.id} depth={depth + 1} />
                </div>
              )}
            </div>
          );
        }
        if (search && !matches(entry, search)) return null;
        return (
          <button
            key={entry.id}
            type="button"
            role="treeitem"
            class="saved-row link"
            style={indent}
            title={entry.url}
            onClick={() => void openAddress(entry.url, true)}
            onContextMenu={(event) => openMenu(entry, event)}
          >
            <SiteIcon url={entry.url} />
            <span class="saved-title">{entry.title || hostName(entry.url)}</span>
            <span class="saved-host">{hostName(entry.url)}</span>
          </button>
        );
      })}
    </>
  );
}

export function SavedTree(props: Props) {
  return (
    <div class="saved-tree" role="tree" aria-label="Saved links">
      <Rows {...props} parent="" depth={0} />
    </div>
  );
}
