import { describe, expect, it } from "vitest";
import { connectDesktop } from "../../src/runtime/desktop";
import { isDesktopHost } from "../../src/runtime/detect";
import { RECEIVER_GLOBAL } from "../../src/runtime/protocol";

function webkitScope() {
  const posted: unknown[] = [];
  const scope = { webkit: { messageHandlers: { pembrel: { postMessage: (message: unknown) => posted.push(message) } } } };
  return { scope, posted, receive: (message: unknown) => (scope as unknown as Record<string, { receive(m: unknown): void }>)[RECEIVER_GLOBAL].receive(message) };
}

describe("desktop runtime", () => {
  it("detects either host channel", () => {
    expect(isDesktopHost(webkitScope().scope)).toBe(true);
    expect(isDesktopHost({ chrome: { webview: { postMessage() {}, addEventListener() {} } } })).toBe(true);
    expect(isDesktopHost({})).toBe(false);
  });

  it("posts calls as JSON text and resolves them by id", async () => {
    const { scope, posted, receive } = webkitScope();
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const first = runtime.call("Command", ["new-tab", "", ""]);
    const second = runtime.call("Snapshot", []);
    expect(posted.map((text) => JSON.parse(text as string))).toEqual([
      { type: "call", id: 1, method: "Command", args: ["new-tab", "", ""] },
      { type: "call", id: 2, method: "Snapshot", args: [] },
    ]);
    receive({ type: "result", id: 2, result: { tabs: [] } });
    receive('{"type":"result","id":1,"result":"abc"}');
    await expect(first).resolves.toBe("abc");
    await expect(second).resolves.toEqual({ tabs: [] });
  });

  it("rejects with the host's error text", async () => {
    const { scope, receive } = webkitScope();
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const call = runtime.call("Command", ["zoom", "", "x"]);
    receive({ type: "error", id: 1, error: "Zoom must be a finite number" });
    await expect(call).rejects.toThrow("Zoom must be a finite number");
  });

  it("delivers events to their listeners and ignores malformed messages", () => {
    const { scope, posted, receive } = webkitScope();
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const seen: unknown[] = [];
    runtime.on("browser:ctrl", (data) => seen.push(data));
    runtime.announceReady();
    receive({ type: "event", name: "browser:ctrl", data: true });
    receive({ type: "event", name: "browser:menu-dismiss" });
    receive("not json");
    receive({ type: "result" });
    expect(seen).toEqual([true]);
    expect(JSON.parse(posted[0] as string)).toEqual({ type: "ready" });
  });

  it("sends window operations with their own message type", async () => {
    const { scope, posted, receive } = webkitScope();
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const resize = runtime.setWindowSize(400.4, 156);
    receive({ type: "result", id: 1 });
    await resize;
    expect(JSON.parse(posted[0] as string)).toEqual({ type: "window", id: 1, op: "setSize", args: [400, 156] });
  });

  it("uses the WebView2 channel and its message event", async () => {
    const posted: unknown[] = [];
    let listener: ((event: { data: unknown }) => void) | undefined;
    const scope = { chrome: { webview: { postMessage: (m: unknown) => posted.push(m), addEventListener: (_: string, l: typeof listener) => (listener = l) } } };
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const call = runtime.call("Snapshot", []);
    listener!({ data: { type: "result", id: 1, result: 7 } });
    await expect(call).resolves.toBe(7);
    expect(typeof posted[0]).toBe("string");
  });
});
