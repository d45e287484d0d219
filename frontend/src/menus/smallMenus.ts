import {
  Copy,
  ExternalLink,
  Folder,
  FolderOutput,
  FolderPlus,
  PanelTop,
  Pencil,
  SquarePlus,
  Trash2,
  X,
} from "lucide-preact";
import { command, updateSettings } from "../controller/api";
import type { SavedLink, State, Visit } from "../state/types";
import { copyToClipboard, newTabWithPanel, openAddress, openPanel } from "../ui/actions";
import { type MenuItem, separator } from "../ui/menuModel";

export function titleBarMenu(state: State): MenuItem[] {
  const layout = state.settings.tabLayout;
  const place = (tabLayout: "top" | "sidebar") => () => {
    if (tabLayout !== layout || !state.settings.sidebarVisible)
      void updateSettings({ tabLayout, sidebarVisible: true });
  };
  return [
    {
      title: "Tab Placement",
      icon: PanelTop,
      submenu: [
        { title: "Top", kind: "radio", checked: layout === "top", run: place("top") },
        { title: "Left", kind: "radio", checked: layout === "sidebar", run: place("sidebar") },
      ],
    },
  ];
}

export function sidebarMenu(): MenuItem[] {
  return [
    { title: "New Tab", icon: SquarePlus, run: () => void newTabWithPanel(false) },
    { title: "Move Tabs to Top", icon: PanelTop, run: () => void updateSettings({ tabLayout: "top" }) },
    { title: "Close All Tabs", icon: X, run: () => void command("close-all-tabs") },
  ];
}

export function historyRowMenu(visit: Visit): MenuItem[] {
  return [
    { title: "Open in New Tab", icon: ExternalLink, run: () => void openAddress(visit.url, true) },
    { title: "Delete from History", icon: Trash2, run: () => void command("delete-history", visit.id) },
  ];
}

/** The folders an entry may move into: not itself, not a direct child of it, not its parent. */
function moveTargets(saved: readonly SavedLink[], entry: SavedLink): SavedLink[] {
  return saved.filter(
    (folder) => folder.folder && folder.id !== entry.id && folder.parentId !== entry.id && folder.id !== entry.parentId,
  );
}

export function savedLinkMenu(state: State, entry: SavedLink): MenuItem[] {
  const items: MenuItem[] = [
    {
      title: "Rename…",
      icon: Pencil,
      run: () => openPanel({ kind: "folder", mode: "rename", entry: entry.id, title: entry.title }),
    },
  ];
  if (entry.folder) {
    items.push({
      title: "New Folder…",
      icon: FolderPlus,
      run: () => openPanel({ kind: "folder", mode: "new", parent: entry.id }),
    });
  } else {
    items.push(
      { title: "Open in New Tab", icon: ExternalLink, run: () => void openAddress(entry.url, true) },
      { title: "Copy Address", icon: Copy, run: () => void copyToClipboard(entry.url) },
    );
  }
  if (entry.parentId) {
    items.push({ title: "Move to Saved", icon: FolderOutput, run: () => void command("move-saved", entry.id, "") });
  }
  for (const folder of moveTargets(state.saved, entry)) {
    items.push({
      title: `Move to ${folder.title}`,
      icon: Folder,
      run: () => void command("move-saved", entry.id, folder.id),
    });
  }
  items.push(separator, {
    title: entry.folder ? "Delete Folder" : "Remove from Saved",
    icon: Trash2,
    danger: true,
    run: () => void command("remove-saved", entry.id),
  });
  return items;
}
