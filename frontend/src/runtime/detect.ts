import { MESSAGE_HANDLER } from "./protocol";

interface WebKitWindow {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void } | undefined> };
}

export interface WebView2Channel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

interface WebView2Window {
  chrome?: { webview?: WebView2Channel };
}

/** Posts one text message to the host, or is absent outside the desktop app. */
export type Poster = (text: string) => void;

export function webkitPoster(scope: unknown = globalThis): Poster | null {
  const handler = (scope as WebKitWindow).webkit?.messageHandlers?.[MESSAGE_HANDLER];
  return handler ? (text) => handler.postMessage(text) : null;
}

export function webView2Channel(scope: unknown = globalThis): WebView2Channel | null {
  return (scope as WebView2Window).chrome?.webview ?? null;
}

/** True when the page runs inside the desktop app's web view. */
export function isDesktopHost(scope: unknown = globalThis): boolean {
  return webkitPoster(scope) !== null || webView2Channel(scope) !== null;
}
