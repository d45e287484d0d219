import type { Download } from "../state/types";

const KB = 1024;
const MB = 1024 * 1024;

/** Byte counts as the downloads list writes them: whole bytes, then KB and MB with one decimal. */
export function sizeText(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

/** The line under a download's name: its error, or what arrived, of how much, and its state. */
export function downloadStatusText(download: Download): string {
  if (download.error) return download.error;
  const total = download.total > 0 ? ` of ${sizeText(download.total)}` : "";
  return `${sizeText(download.received)}${total} · ${download.state}`;
}

export function downloadCountText(count: number): string {
  return `${count} ${count === 1 ? "download" : "downloads"}`;
}
