import {
  AppWindow,
  ArrowLeft,
  ArrowRight,
  Code,
  Download,
  Expand,
  FileSearch,
  History,
  PanelLeft,
  PanelTop,
  Pin,
  Printer,
  Puzzle,
  RotateCcw,
  RotateCw,
  Search,
  Settings,
  ShieldCheck,
  Square,
  SquarePlus,
  Star,
  Wrench,
  X,
} from "lucide-preact";
import { command, updateSettings } from "../controller/api";
import { shortcutText } from "../logic/keys";
import { activeTab, pageShown } from "../logic/tabs";
import type { State } from "../state/types";
import {
  editActiveAddress,
  makeApp,
  newTabWithPanel,
  openFindBar,
  openPanel,
  openSettings,
  toggleSidebar,
} from "../ui/actions";
import { type MenuItem, separator } from "../ui/menuModel";

export function workspaceMenu(state: State): MenuItem[] {
  const tab = activeTab(state);
  const shown = pageShown(tab);
  const key = (action: string) => shortcutText(state.shortcuts, action);
  const { settings } = state;
  const tabsVisible = settings.sidebarVisible;
  return [
    {
      title: "Back",
      icon: ArrowLeft,
      shortcut: key("back"),
      disabled: !tab?.canGoBack,
      run: () => void command("back"),
    },
    {
      title: "Forward",
      icon: ArrowRight,
      shortcut: key("forward"),
      disabled: !tab?.canGoForward,
      run: () => void command("forward"),
    },
    tab?.loading
      ? { title: "Stop Loading", icon: X, disabled: !shown, run: () => void command("stop") }
      : {
          title: "Reload",
          icon: RotateCw,
          shortcut: key("reload"),
          disabled: !shown,
          run: () => void command("reload"),
        },
    separator,
    { title: "Open Address…", icon: Search, shortcut: key("open-address"), run: editActiveAddress },
    { title: "New Tab", icon: SquarePlus, shortcut: key("new-tab"), run: () => void newTabWithPanel(false) },
    { title: "New Window", icon: AppWindow, shortcut: key("new-window"), run: () => void command("new-window") },
    {
      title: "New Private Tab",
      icon: ShieldCheck,
      shortcut: key("new-private-tab"),
      run: () => void newTabWithPanel(true),
    },
    { title: "Reopen Closed Tab", icon: RotateCcw, shortcut: key("reopen-tab"), run: () => void command("reopen-tab") },
    separator,
    { title: "Find in Page…", icon: FileSearch, shortcut: key("find"), disabled: !shown, run: openFindBar },
    { title: "Save This Link", icon: Star, disabled: !shown, run: () => void command("save-link") },
    { title: "Make an App…", icon: Square, disabled: !shown, run: () => tab && makeApp(tab.title, tab.url) },
    separator,
    { title: "History", icon: History, shortcut: key("history"), run: () => openPanel({ kind: "history" }) },
    { title: "Downloads", icon: Download, shortcut: key("downloads"), run: () => openPanel({ kind: "downloads" }) },
    { title: "Extensions", icon: Puzzle, run: () => openSettings("Extensions") },
    separator,
    {
      title: tabsVisible ? "Hide Tabs" : "Show Tabs",
      icon: PanelLeft,
      shortcut: key("toggle-sidebar"),
      run: toggleSidebar,
    },
    settings.tabLayout === "top"
      ? { title: "Move Tabs to Sidebar", icon: PanelLeft, run: () => void updateSettings({ tabLayout: "sidebar" }) }
      : { title: "Move Tabs to Top", icon: PanelTop, run: () => void updateSettings({ tabLayout: "top" }) },
    {
      title: settings.alwaysOnTop ? "✓ Always on Top" : "Always on Top",
      icon: Pin,
      run: () => void updateSettings({ alwaysOnTop: !settings.alwaysOnTop }),
    },
    { title: "Enter / Exit Full Screen", icon: Expand, run: () => void command("fullscreen") },
    separator,
    {
      title: "View Source",
      icon: Code,
      shortcut: key("source"),
      disabled: !shown,
      run: () => openPanel({ kind: "source" }),
    },
    {
      title: "Developer Tools",
      icon: Wrench,
      shortcut: key("devtools"),
      disabled: !shown,
      run: () => void command("devtools"),
    },
    { title: "Print…", icon: Printer, shortcut: key("print"), disabled: !shown, run: () => void command("print") },
    separator,
    { title: "Settings…", icon: Settings, shortcut: key("settings"), run: () => openSettings("General") },
  ];
}
