// The update window's states, the size each one needs and the moves between them.

export type UpdateStatus = "checking-for-update" | "idle" | "update-available" | "downloading" | "downloaded" | "error";

export interface UpdateView {
  status: UpdateStatus;
  /** For "error": whether the check or the download failed. */
  failed?: "check" | "download";
}

export interface WindowSize {
  width: number;
  height: number;
}

export const COMPACT_SIZE: WindowSize = { width: 400, height: 156 };
export const RELEASE_NOTES_SIZE: WindowSize = { width: 400, height: 372 };

/** The controller's answer to CheckUpdates. */
export interface UpdateCheck {
  ShouldUpdate: boolean;
  CurrentVersion: string;
  LatestVersion: string;
  ReleaseNotes: string;
  URL: string;
  BinarySignatureURL: string;
  Ready: boolean;
}

/** The controller's answer to DoUpdate. */
export interface UpdateResult {
  Successful: boolean;
  Cancelled: boolean;
  Error: string;
}

export interface UpdateStep {
  view: UpdateView;
  size: WindowSize;
}

/** Where the window goes once the check has answered (null: the check failed). */
export function afterCheck(check: UpdateCheck | null): UpdateStep {
  if (!check) return { view: { status: "error", failed: "check" }, size: COMPACT_SIZE };
  if (check.Ready) return { view: { status: "downloaded" }, size: COMPACT_SIZE };
  if (check.ShouldUpdate) return { view: { status: "update-available" }, size: RELEASE_NOTES_SIZE };
  return { view: { status: "idle" }, size: COMPACT_SIZE };
}

/** "Install Update" shrinks the window and shows the download. */
export function startDownload(): UpdateStep {
  return { view: { status: "downloading" }, size: COMPACT_SIZE };
}

/** Where the window goes once the download has answered (null: the call failed); "close" ends it. */
export function afterDownload(result: UpdateResult | null): UpdateView | "close" {
  if (result?.Successful) return { status: "downloaded" };
  if (result?.Cancelled) return "close";
  return { status: "error", failed: "download" };
}

/** The progress event's number as a whole percentage from 0 to 100. */
export function progressPercent(value: unknown): number {
  const number = typeof value === "number" && Number.isFinite(value) ? value : 0;
  return Math.min(100, Math.max(0, Math.floor(number)));
}

/** Reads the check's answer defensively: missing members become empty or false. */
export function readUpdateCheck(raw: unknown): UpdateCheck {
  const input = (raw !== null && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const text = (name: string) => (typeof input[name] === "string" ? (input[name] as string) : "");
  return {
    ShouldUpdate: input.ShouldUpdate === true,
    CurrentVersion: text("CurrentVersion"),
    LatestVersion: text("LatestVersion"),
    ReleaseNotes: text("ReleaseNotes"),
    URL: text("URL"),
    BinarySignatureURL: text("BinarySignatureURL"),
    Ready: input.Ready === true,
  };
}

export function readUpdateResult(raw: unknown): UpdateResult {
  const input = (raw !== null && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  return {
    Successful: input.Successful === true,
    Cancelled: input.Cancelled === true,
    Error: typeof input.Error === "string" ? input.Error : "",
  };
}
