import { beforeEach, describe, expect, it } from "vitest";
import { DESKTOP_ONLY } from "../../src/preview/commands";
import { PreviewController } from "../../src/preview/controller";
import { PREVIEW_STORAGE_KEY } from "../../src/preview/persistence";
import type { State } from "../../src/state/types";

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

let storage: MemoryStorage;
let opened: string[];
let controller: PreviewController;

function make(): PreviewController {
  return new PreviewController({ storage, openWindow: (url) => opened.push(url), closeWindow: () => undefined });
}

const run = (name: string, a = "", b = "") => controller.call("Command", [name, a, b]) as Promise<string>;
const snapshot = () => controller.call("Snapshot", []) as Promise<State>;

beforeEach(() => {
  storage = new MemoryStorage();
  opened = [];
  controller = make();
});

describe("preview controller", () => {
  it("opens typed text in the active tab, or in a new one", async () => {
    await controller.call("Navigate", ["www.example.com/page"]);
    const state = await snapshot();
    expect(state.tabs).toHaveLength(1);
    expect(state.tabs[0]).toMatchObject({ url: "https://www.example.com/page", title: "example.com", unloaded: false });
    expect(state.activeId).toBe(state.tabs[0].id);
  });

  it("publishes every change as the browser state", async () => {
    const published: State[] = [];
    controller.on("browser:state", (data) => published.push(data as State));
    const id = await run("new-tab");
    expect(published.at(-1)?.activeId).toBe(id);
  });

  it("fails desktop-only commands and bound methods with the desktop message", async () => {
    await expect(run("devtools")).rejects.toThrow(DESKTOP_ONLY);
    await expect(controller.call("RestartApp", [])).rejects.toThrow(DESKTOP_ONLY);
  });

  it("keeps saved state across a reload, without private tabs", async () => {
    const normal = await run("new-tab", "", "https://a.test/");
    await run("new-private-tab");
    const state = JSON.parse(storage.getItem(PREVIEW_STORAGE_KEY) ?? "null") as State;
    expect(state.tabs.map((tab) => tab.id)).toEqual([normal]);
    expect(state.activeId).toBe(normal);
    controller = make();
    expect((await snapshot()).tabs.map((tab) => tab.id)).toEqual([normal]);
  });

  it("starts from the initial state when the saved entry is broken", async () => {
    storage.setItem(PREVIEW_STORAGE_KEY, "{broken");
    controller = make();
    const state = await snapshot();
    expect(state.tabs).toEqual([]);
    expect(state.version).toBe("0.1.0");
  });

  it("reopens closed tabs and falls back to the last tab after a close", async () => {
    const first = await run("new-tab", "", "https://one.test/");
    const second = await run("new-tab", "", "https://two.test/");
    await run("new-tab");
    await run("close-tab", second);
    let state = await snapshot();
    expect(state.tabs.map((tab) => tab.id)).not.toContain(second);
    await run("close-tab", state.activeId);
    state = await snapshot();
    expect(state.activeId).toBe(first);
    await run("reopen-tab");
    await run("reopen-tab");
    state = await snapshot();
    expect(state.tabs.map((tab) => tab.url)).toEqual(["https://one.test/", "", "https://two.test/"]);
  });

  it("pins tabs to the front and refuses private ones", async () => {
    const a = await run("new-tab", "", "https://a.test/");
    const b = await run("new-tab", "", "https://b.test/");
    await run("pin-tab", b);
    expect((await snapshot()).tabs.map((tab) => tab.id)).toEqual([b, a]);
    const privateTab = await run("new-private-tab");
    await expect(run("pin-tab", privateTab)).rejects.toThrow("Private tabs cannot be pinned");
  });

  it("accepts only a complete tab order", async () => {
    const a = await run("new-tab");
    const b = await run("new-tab");
    await run("reorder-tabs", "", JSON.stringify([b, a]));
    expect((await snapshot()).tabs.map((tab) => tab.id)).toEqual([b, a]);
    for (const order of [[a], [a, a], [a, "x"], "nope"]) {
      await expect(run("reorder-tabs", "", JSON.stringify(order))).rejects.toThrow("Invalid tab order");
    }
  });

  it("rounds and clamps the volume, muting at zero", async () => {
    const id = await run("new-tab");
    await run("set-volume", id, JSON.stringify({ volume: 0.333, dragging: false }));
    expect((await snapshot()).tabs[0]).toMatchObject({ volume: 0.33, muted: false });
    await run("set-volume", id, JSON.stringify({ volume: -2, dragging: false }));
    expect((await snapshot()).tabs[0]).toMatchObject({ volume: 0, muted: true });
    await expect(run("set-volume", id, "{}")).rejects.toThrow("Invalid volume");
  });

  it("removes a saved folder with everything inside it", async () => {
    await run("new-folder", "", "Outer");
    const outer = (await snapshot()).saved[0].id;
    await run("new-folder", outer, "Inner");
    const inner = (await snapshot()).saved[1].id;
    const tab = await run("new-tab", "", "https://keep.test/");
    await run("save-link", tab);
    await controller.call("Command", ["move-saved", (await snapshot()).saved[2].id, inner]);
    await expect(run("move-saved", outer, inner)).rejects.toThrow(
      "A folder cannot be moved into itself or its descendants",
    );
    await run("remove-saved", outer);
    expect((await snapshot()).saved).toEqual([]);
  });

  it("clears history older than the given days, or all of it", async () => {
    const day = 86_400_000;
    const at = (ms: number) => new Date(Date.now() - ms).toISOString();
    storage.setItem(
      PREVIEW_STORAGE_KEY,
      JSON.stringify({
        history: [
          { id: "new", url: "https://n.test/", title: "", visitedAt: at(day / 2) },
          { id: "old", url: "https://o.test/", title: "", visitedAt: at(3 * day) },
        ],
      }),
    );
    controller = make();
    await run("clear-history", "", "1");
    expect((await snapshot()).history.map((visit) => visit.id)).toEqual(["new"]);
    await run("clear-history", "", "0");
    expect((await snapshot()).history).toEqual([]);
  });

  it("answers a sample review for a store link and installs the sample once", async () => {
    await expect(run("extension-prepare", "", "https://example.com/")).rejects.toThrow(
      "This Chrome Web Store link does not identify an extension.",
    );
    const review = JSON.parse(
      await run("extension-prepare", "", "https://chromewebstore.google.com/detail/x/abcdefghijklmnopabcdefghijklmnop"),
    );
    expect(review.title).toBe("Install Preview Extension?");
    await run("extension-install", "", review.token);
    await run("extension-install", "", review.token);
    const { extensions } = await snapshot();
    expect(extensions).toHaveLength(1);
    expect(extensions[0]).toMatchObject({ id: review.token, name: "Preview Extension" });
    expect(await run("store-placed", "x")).toBe("false");
  });

  it("supplies the default shortcuts and simulates their changes with the controller's messages", async () => {
    expect((await snapshot()).shortcuts).toHaveLength(39);
    await expect(
      run("set-shortcut", "find", JSON.stringify({ code: 16, ctrl: false, alt: false, shift: true })),
    ).rejects.toThrow("Choose a key with Ctrl or Alt, or a function key.");
    await expect(run("set-shortcut", "find", "{broken")).rejects.toThrow("The shortcut key could not be read.");
    await run("set-shortcut", "find", JSON.stringify({ code: 75, ctrl: true, alt: false, shift: true }));
    await run("set-shortcut", "reload", "");
    let shortcuts = (await snapshot()).shortcuts;
    expect(shortcuts.find((shortcut) => shortcut.id === "find")).toMatchObject({
      key: { code: 75, ctrl: true, shift: true },
      customized: true,
    });
    expect(shortcuts.find((shortcut) => shortcut.id === "reload")?.key).toBeUndefined();
    await run("reset-shortcut", "find");
    expect((await snapshot()).shortcuts.find((shortcut) => shortcut.id === "find")?.customized).toBeUndefined();
    await run("reset-shortcuts");
    shortcuts = (await snapshot()).shortcuts;
    expect(shortcuts.some((shortcut) => shortcut.customized)).toBe(false);
    expect(shortcuts.find((shortcut) => shortcut.id === "reload")?.key).toEqual({ code: 0x52, ctrl: true });
  });

  it("opens the make-an-app wizard as a window of its own", async () => {
    await run("make-app-window", "", JSON.stringify({ name: "Mail", url: "https://mail.test/" }));
    expect(opened).toEqual(["?window=make-app&name=Mail&url=https%3A%2F%2Fmail.test%2F"]);
  });
});
