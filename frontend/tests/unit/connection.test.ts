import { describe, expect, it } from "vitest";
import { attachBackend } from "../../src/controller/connection";
import { EventListeners } from "../../src/runtime/eventListeners";
import type { ShellRuntime } from "../../src/runtime/shell";
import { snapshot } from "../../src/state/store";

/**
 * A page attached to a backend whose snapshot answer comes when the test says so; `seen` lists
 * the shortcuts the page saw, each with the active tab the window knew of at that moment.
 */
function attachSlowly() {
  const listeners = new EventListeners();
  let answer: (state: unknown) => void = () => {};
  let refuse: (error: Error) => void = () => {};
  const backend: ShellRuntime = {
    announceReady: () => {},
    call: () =>
      new Promise((resolve, reject) => {
        answer = resolve;
        refuse = reject;
      }),
    on: (event, handler) => listeners.on(event, handler),
    setWindowSize: async () => {},
    closeWindow: async () => {},
    startWindowDrag: async () => {},
  };
  const target = new EventTarget();
  const seen: string[] = [];
  target.addEventListener("pembrel:shortcut", (event) => {
    seen.push(`${(event as CustomEvent).detail} on ${snapshot.get().activeId || "no tab"}`);
  });
  return {
    attached: attachBackend(backend, target),
    seen,
    send: (name: string, data: unknown) => listeners.emit(name, data),
    answer: (state: unknown) => answer(state),
    refuse: (error: Error) => refuse(error),
  };
}

describe("attachBackend", () => {
  it("holds events that come before the first snapshot until the window has its tabs", async () => {
    const { attached, seen, send, answer } = attachSlowly();
    send("browser:shortcut", "open-address");
    send("browser:shortcut", "find");
    expect(seen).toEqual([]);
    answer({ tabs: [{ id: "t7", url: "http://a.test/" }], activeId: "t7" });
    await attached;
    send("browser:shortcut", "history");
    expect(seen).toEqual(["open-address on t7", "find on t7", "history on t7"]);
  });

  it("lets held events through when the snapshot is refused", async () => {
    const { attached, seen, send, refuse } = attachSlowly();
    send("browser:shortcut", "open-address");
    refuse(new Error("The desktop app reported an error."));
    await expect(attached).rejects.toThrow("The desktop app reported an error.");
    send("browser:shortcut", "find");
    expect(seen.map((line) => line.split(" ")[0])).toEqual(["open-address", "find"]);
  });
});
