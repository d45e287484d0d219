import { describe, expect, it } from "vitest";
import { connectDesktop } from "../../src/runtime/desktop";
import { isDesktopHost } from "../../src/runtime/detect";
import { RECEIVER_GLOBAL } from "../../src/runtime/protocol";

function webkitScope() {
  const posted: unknown[] = [];
  const scope = {
    webkit: { messageHandlers: { pembrel: { postMessage: (message: unknown) => posted.push(message) } } },
  };
  return {
    scope,
    posted,
    receive: (message: unknown) =>
      (scope as unknown as Record<string, { receive(m: unknown): void }>)[RECEIVER_GLOBAL].receive(message),
  };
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

  it("puts the whole state together from what changed, and waits for a whole one after a gap", () => {
    const { scope, receive } = webkitScope();
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const seen: Record<string, unknown>[] = [];
    runtime.on("browser:state", (data) => seen.push(data as Record<string, unknown>));
    const state = (data: unknown) => receive({ type: "event", name: "browser:state", data });
    const history = [{ id: "v1" }, { id: "v2" }, { id: "v3" }];

    state({ publication: 4, base: 3, set: { activeId: "lost" } }); // nothing to build on yet
    state({ publication: 5, state: { tabs: [{ id: "a" }], activeId: "a", history, storageError: "full" } });
    state({
      publication: 6,
      base: 5,
      set: { activeId: "b", storageError: null },
      splice: { tabs: [[1, 0, [{ id: "b" }]]] },
    });
    state({
      publication: 7,
      base: 6,
      splice: {
        history: [
          [0, 0, [{ id: "v0" }]],
          [3, 1, []],
        ],
      },
    });
    state({ publication: 9, base: 8, set: { activeId: "skipped" } }); // one went missing
    state({ publication: 8, base: 7, splice: { history: [[5, 1, []]] } }); // does not fit the list
    state({ tabs: [], activeId: "" }); // a whole state as it stands

    expect(seen).toEqual([
      { tabs: [{ id: "a" }], activeId: "a", history, storageError: "full" },
      { tabs: [{ id: "a" }, { id: "b" }], activeId: "b", history },
      { tabs: [{ id: "a" }, { id: "b" }], activeId: "b", history: [{ id: "v0" }, { id: "v1" }, { id: "v2" }] },
      { tabs: [], activeId: "" },
    ]);
    // A list that did not change is the same list, so views can skip their work on it.
    expect(seen[1].history).toBe(seen[0].history);
    expect(seen[2].tabs).toBe(seen[1].tabs);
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
    const scope = {
      chrome: {
        webview: {
          postMessage: (m: unknown) => posted.push(m),
          addEventListener: (_: string, l: typeof listener) => (listener = l),
        },
      },
    };
    const runtime = connectDesktop(scope as unknown as typeof globalThis);
    const call = runtime.call("Snapshot", []);
    expect(listener).toBeDefined();
    listener?.({ data: { type: "result", id: 1, result: 7 } });
    await expect(call).resolves.toBe(7);
    expect(typeof posted[0]).toBe("string");
  });
});
