import {
  AppWindow,
  Copy,
  CopyPlus,
  PictureInPicture2,
  Pin,
  PinOff,
  PowerOff,
  RotateCw,
  Square,
  Star,
  Timer,
  TimerOff,
  X,
} from "lucide-preact";
import { type CommandName, command, updateSettings } from "../controller/api";
import type { State, Tab } from "../state/types";
import { copyToClipboard, makeApp } from "../ui/actions";
import { type MenuItem, separator } from "../ui/menuModel";

const UNLOAD_DELAYS: [string, string][] = [
  ["5 Minutes", "5"],
  ["15 Minutes", "15"],
  ["30 Minutes", "30"],
  ["1 Hour", "60"],
];

export function tabMenu(state: State, tab: Tab, pipAvailable: boolean): MenuItem[] {
  const hasAddress = !!tab.url;
  const run =
    (name: CommandName, b = "") =>
    () =>
      void command(name, tab.id, b);
  const unloadable = hasAddress && !tab.unloaded;
  const items: (MenuItem | false)[] = [
    { title: "Reload", icon: RotateCw, run: run("reload") },
    {
      title: "Reload and",
      icon: RotateCw,
      disabled: !hasAddress,
      submenu: [
        { title: "Clear Cache", run: run("clear-cache") },
        { title: "Clear Cookies & Site Data", run: run("clear-site-data") },
      ],
    },
    separator,
    { title: tab.pinned ? "Unpin Tab" : "Pin Tab", icon: tab.pinned ? PinOff : Pin, run: run("pin-tab") },
    { title: "Save This Link", icon: Star, disabled: !hasAddress, run: run("save-link") },
    separator,
    { title: "Duplicate Tab", icon: CopyPlus, run: run("duplicate-tab") },
    state.tabs.length > 1 && { title: "Move Tab to New Window", icon: AppWindow, run: run("move-tab-to-window") },
    { title: "Copy Address", icon: Copy, disabled: !hasAddress, run: () => void copyToClipboard(tab.url) },
    { title: "Make an App…", icon: Square, disabled: !hasAddress, run: () => makeApp(tab.title, tab.url) },
    separator,
    pipAvailable && { title: "Picture in Picture", icon: PictureInPicture2, run: run("pip") },
    { title: "Unload Tab", icon: PowerOff, run: run("unload-tab") },
    {
      title: "Unload after",
      icon: Timer,
      disabled: !unloadable,
      submenu: [
        ...UNLOAD_DELAYS.map(([title, minutes]) => ({ title, run: run("schedule-unload", minutes) })),
        separator,
        {
          title: "Close Tab After Unloading",
          kind: "check" as const,
          checked: state.settings.closeAfterUnload,
          run: () => void updateSettings({ closeAfterUnload: !state.settings.closeAfterUnload }),
        },
      ],
    },
    !!tab.unloadAt && { title: "Cancel Scheduled Unload", icon: TimerOff, run: run("cancel-unload") },
    separator,
    tab.pinned
      ? { title: "Remove", icon: X, run: run("remove-pin") }
      : { title: "Close Tab", icon: X, run: run("close-tab") },
    { title: "Close Other Tabs", run: run("close-other-tabs") },
    { title: "Close Tabs Below", run: run("close-tabs-below") },
  ];
  return items.filter((item): item is MenuItem => item !== false);
}
