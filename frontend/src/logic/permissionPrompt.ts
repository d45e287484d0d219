// The question a page asks the user: which kinds exist and how the prompt words them.

export const PERMISSION_KINDS = ["camera", "microphone", "camera-microphone", "location", "notifications"] as const;
export type PermissionKind = (typeof PERMISSION_KINDS)[number];

export interface PermissionPrompt {
  tabId: string;
  /** The page that asks. */
  url: string;
  kind: PermissionKind;
}

const WANTS: Record<PermissionKind, string> = {
  camera: "use your camera",
  microphone: "use your microphone",
  "camera-microphone": "use your camera and microphone",
  location: "know your location",
  notifications: "show notifications",
};

/** Who asks, as the user knows the site: its host with the port, or "This page" without one. */
export function askingSite(url: string): string {
  try {
    return new URL(url).host || "This page";
  } catch {
    return "This page";
  }
}

/** "127.0.0.1:8080 wants to use your camera". */
export function promptText(prompt: Pick<PermissionPrompt, "url" | "kind">): string {
  return `${askingSite(prompt.url)} wants to ${WANTS[prompt.kind]}`;
}

/** The controller's list of open questions; anything malformed is left out. */
export function readPermissionPrompts(data: unknown): PermissionPrompt[] {
  if (!Array.isArray(data)) return [];
  return data.flatMap((item): PermissionPrompt[] => {
    if (typeof item !== "object" || item === null) return [];
    const { tabId, url, kind } = item as Record<string, unknown>;
    if (typeof tabId !== "string" || !tabId || typeof url !== "string") return [];
    if (!PERMISSION_KINDS.includes(kind as PermissionKind)) return [];
    return [{ tabId, url, kind: kind as PermissionKind }];
  });
}
