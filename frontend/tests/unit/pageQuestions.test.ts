import { describe, expect, it } from "vitest";
import {
  askNoteText,
  defaultBrowserText,
  poweredByText,
  privacyIntroText,
  readEngineInfo,
  taglineText,
  UNKNOWN_ENGINE,
} from "../../src/logic/engineTexts";
import { promptText, readPermissionPrompts } from "../../src/logic/permissionPrompt";
import { frontEndWantsKeyboard } from "../../src/ui/keyboardFocus";
import { initialViewState, type ViewState } from "../../src/ui/viewState";

describe("permission prompt", () => {
  it.each([
    ["http://127.0.0.1:8080/call", "camera", "127.0.0.1:8080 wants to use your camera"],
    ["https://meet.example/room", "microphone", "meet.example wants to use your microphone"],
    ["https://meet.example:443/", "camera-microphone", "meet.example wants to use your camera and microphone"],
    ["https://maps.example/", "location", "maps.example wants to know your location"],
    ["https://news.example/", "notifications", "news.example wants to show notifications"],
    ["file:///home/me/page.html", "camera", "This page wants to use your camera"],
    ["not an address", "location", "This page wants to know your location"],
  ] as const)("asks for %s (%s)", (url, kind, text) => {
    expect(promptText({ url, kind })).toBe(text);
  });

  it("keeps only well-formed questions of the controller's list", () => {
    const good = { tabId: "t1", url: "https://a.example/", kind: "camera" };
    expect(
      readPermissionPrompts([good, { ...good, kind: "usb" }, { ...good, tabId: "" }, { ...good, url: 5 }, null, "x"]),
    ).toEqual([good]);
    expect(readPermissionPrompts({ tabId: "t1" })).toEqual([]);
    expect(readPermissionPrompts(null)).toEqual([]);
  });
});

describe("engine texts", () => {
  const linux = readEngineInfo(
    JSON.stringify({
      engine: "WebKitGTK 2.50.4",
      system: "Linux",
      prompter: "Pembrel",
      systemGrantsDevices: false,
      defaultBrowserInSettings: false,
    }),
  );
  const windows = readEngineInfo(
    JSON.stringify({
      engine: "Microsoft Edge WebView2",
      system: "Windows",
      prompter: "WebView2",
      systemGrantsDevices: true,
      defaultBrowserInSettings: true,
    }),
  );

  it.each([
    [
      "Linux",
      linux,
      [
        "A tiny browser for Linux.",
        "Powered by WebKitGTK 2.50.4",
        "Choose what websites can access.",
        "With Ask, Pembrel asks you when a website wants access.",
        "Make Pembrel the browser that opens your web links.",
      ],
    ],
    [
      "Windows",
      windows,
      [
        "A tiny browser for Windows.",
        "Powered by Microsoft Edge WebView2",
        "Choose what websites can access. Windows also needs to allow Pembrel to use these devices.",
        "With Ask, WebView2 asks you when a website wants access.",
        "Open Windows settings to choose Pembrel.",
      ],
    ],
    [
      "no engine",
      UNKNOWN_ENGINE,
      [
        "A tiny browser.",
        "",
        "Choose what websites can access.",
        "With Ask, Pembrel asks you when a website wants access.",
        "Make Pembrel the browser that opens your web links.",
      ],
    ],
  ] as const)("say what is true on %s", (_name, info, texts) => {
    expect([
      taglineText(info),
      poweredByText(info),
      privacyIntroText(info),
      askNoteText(info),
      defaultBrowserText(info),
    ]).toEqual(texts);
  });

  it("reads a broken or mistyped answer as an unknown engine", () => {
    expect(readEngineInfo("not json")).toEqual(UNKNOWN_ENGINE);
    expect(readEngineInfo("[1]").engine).toBe("");
    expect(readEngineInfo(JSON.stringify({ engine: 7, system: "Linux", systemGrantsDevices: "yes" }))).toEqual({
      ...UNKNOWN_ENGINE,
      system: "Linux",
    });
  });
});

describe("keyboard", () => {
  const base = initialViewState();
  it.each([
    ["nothing open", {}, false, false],
    ["the active tab's address panel", { addressEntries: { a: { text: "", selected: 0 } } }, false, true],
    ["another tab's address panel", { addressEntries: { b: { text: "", selected: 0 } } }, false, false],
    ["the find bar", { findQuery: "" }, false, true],
    ["a menu", { menu: { kind: "workspace", x: 0, y: 0, items: [] } }, false, true],
    ["the saved pop-over", { savedPopover: { x: 0, y: 0 } }, false, true],
    ["a dialog", { panel: { kind: "history" } }, false, true],
    ["a page's question", {}, true, true],
  ] as const)("%s: front end wants the keys = %s", (_what, changes, asking, wanted) => {
    expect(frontEndWantsKeyboard({ ...base, ...(changes as Partial<ViewState>) }, "a", asking)).toBe(wanted);
  });
});
