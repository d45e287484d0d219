import { hostName } from "../../logic/url";
import type { Extension, Tab } from "../../state/types";

/** The line under a tab's title: its host, an extension's name, or what kind of tab it is. */
export function tabSubtitle(tab: Tab, extensions: readonly Extension[]): string {
  const extensionPage = /^chrome-extension:\/\/([a-p]{32})\//i.exec(tab.url);
  if (extensionPage) {
    const extension = extensions.find((candidate) => candidate.id === extensionPage[1].toLowerCase());
    if (extension) return extension.name;
  }
  return hostName(tab.url) || (tab.private ? "Private browsing" : "Empty tab");
}

/** The volume the audio button shows: muted counts as silent. */
export function shownVolume(tab: Tab): number {
  return tab.muted ? 0 : tab.volume;
}

/** The tab has something to show on its audio button. */
export function hasAudio(tab: Tab, sliderOpen: boolean): boolean {
  return tab.audible || tab.muted || tab.volume < 1 || sliderOpen;
}
