// The messages exchanged with the desktop shell. README.md in this folder is the reference.

/** Name of the WebKitGTK script message handler the shell registers. */
export const MESSAGE_HANDLER = "pembrel";

/** The global object whose `receive` the host calls to deliver answers and events. */
export const RECEIVER_GLOBAL = "__pembrelHost";

/** The event that carries the browser state (whole, or what changed since the last one). */
export const STATE_EVENT = "browser:state";

export type WindowOperation = "setSize" | "close" | "startDrag";

export type PageMessage =
  | { type: "ready" }
  | { type: "call"; id: number; method: string; args: unknown[] }
  | { type: "window"; id: number; op: WindowOperation; args: unknown[] };

export type HostMessage =
  | { type: "result"; id: number; result?: unknown }
  | { type: "error"; id: number; error: string }
  | { type: "event"; name: string; data?: unknown };

/** Reads a host message, accepting the JSON text or the already parsed value. */
export function parseHostMessage(raw: unknown): HostMessage | null {
  let value = raw;
  if (typeof raw === "string") {
    try {
      value = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  if (value === null || typeof value !== "object") return null;
  const message = value as Record<string, unknown>;
  switch (message.type) {
    case "result":
      return typeof message.id === "number" ? (message as HostMessage) : null;
    case "error":
      return typeof message.id === "number"
        ? { type: "error", id: message.id, error: String(message.error ?? "") }
        : null;
    case "event":
      return typeof message.name === "string" ? (message as HostMessage) : null;
    default:
      return null;
  }
}
