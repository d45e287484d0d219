// The front end in desktop mode, with the stand-in shell of fakeShell.mjs behind the WebKit message
// channel: checks what actually goes over the wire.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { callsOf, openFakeShellWindow, sent } from "./fakeShell.mjs";
import { browsingState } from "./fixtures.mjs";
import { chromiumSession, eventually } from "./harness.mjs";

const session = chromiumSession();

async function desktopPage(state, { width = 1100, height = 700 } = {}) {
  const page = await openFakeShellWindow(session.browser, session.url, { state, width, height });
  await page.waitForFunction(() => window.__sent.some((m) => m.method === "SetChromeRegions"));
  return page;
}

const lastCall = async (page, method) => (await callsOf(page, method)).at(-1);
const commandsNamed = async (page, name) => (await callsOf(page, "Command")).filter((call) => call.args[0] === name);

describe("desktop mode", () => {
  it("connects: ready, then Snapshot, then the page area and its regions", async () => {
    const page = await desktopPage(browsingState({ tabLayout: "top" }));
    const messages = await sent(page);
    assert.deepEqual(messages[0], { type: "ready" });
    assert.equal(messages[1].method, "Snapshot");
    const bounds = (await lastCall(page, "SetBounds")).args;
    assert.deepEqual(bounds, [8, 52, 1084, 640]);
    const regions = (await lastCall(page, "SetChromeRegions")).args[0];
    const controls = regions.find((region) => region.id === "controls");
    assert.deepEqual([controls.x, controls.y, controls.width, controls.height], [968, 0, 132, 28]);
    assert.ok(!regions.some((region) => region.id === "menu"));
    assert.deepEqual(
      regions.map((region) => region.id),
      ["controls", "drag"],
    );
    await page.close();
  });

  it("reports an open context menu as a persistent region and drops it when closed", async () => {
    const page = await desktopPage(browsingState());
    await page.locator(".tab[data-tab-id]", { hasText: "Hacker News" }).click({ button: "right" });
    await page.locator("[data-region='popup']").waitFor();
    await eventually(async () => {
      const [pip] = await commandsNamed(page, "pip-available");
      assert.deepEqual(pip?.args, ["pip-available", "a00000000000000000000004", ""]);
    });
    await eventually(async () => {
      const open = (await lastCall(page, "SetChromeRegions")).args[0];
      const popup = open.find((region) => region.id === "popup");
      assert.equal(popup?.persistent, true);
      assert.equal(popup.clipRadius, 9);
    });
    await page.keyboard.press("Escape");
    await eventually(async () => {
      const closed = (await lastCall(page, "SetChromeRegions")).args[0];
      assert.ok(!closed.some((region) => region.id === "popup"));
    });
    await page.close();
  });

  it("reports the hidden layout's menu area and reveals its button on a hover event", async () => {
    const page = await desktopPage(browsingState({ sidebarVisible: false }));
    // The first measurement may precede the snapshot and its hidden layout.
    await page.waitForFunction(() =>
      window.__sent.some((m) => m.method === "SetChromeRegions" && m.args[0].some((region) => region.id === "menu")),
    );
    const regions = (await lastCall(page, "SetChromeRegions")).args[0];
    const menu = regions.find((region) => region.id === "menu");
    assert.equal(menu.y, 0);
    assert.equal(menu.width, 104);
    assert.equal(menu.clipRadius, 9);
    const button = page.getByRole("button", { name: "Workspace menu" });
    assert.equal(await button.evaluate((element) => getComputedStyle(element).opacity), "0");
    await page.evaluate(() => window.__push("browser:chrome-hover", ["menu"]));
    await page.waitForFunction(() => document.querySelector(".menu-reveal.revealed"));
    await page.close();
  });

  it("turns the overlay on while the address panel is open", async () => {
    const page = await desktopPage(browsingState());
    const overlayIs = (shown) =>
      eventually(async () => assert.deepEqual((await lastCall(page, "SetOverlayVisible"))?.args, [shown]));
    await page.keyboard.press("Control+KeyL");
    await overlayIs(true);
    await page.keyboard.press("Escape");
    await overlayIs(false);
    await page.close();
  });

  it("follows pushed state, shortcut and Ctrl events", async () => {
    const state = browsingState();
    const page = await desktopPage(state);
    await page.evaluate((next) => window.__push("browser:state", next), {
      ...state,
      activeId: "a00000000000000000000004",
    });
    await page.locator(".tab-main[aria-current='page']", { hasText: "Hacker News" }).waitFor();
    await page.evaluate(() => window.__push("browser:ctrl", true));
    await page.locator(".tab-badge").first().waitFor();
    await page.evaluate(() => window.__push("browser:ctrl", false));
    await page.evaluate(() => window.__push("browser:shortcut", "find"));
    await page.getByPlaceholder("Find in page").waitFor();
    await page.getByPlaceholder("Find in page").fill("needle");
    const lastFindIs = (query, backward) =>
      eventually(async () => {
        const find = (await commandsNamed(page, "find")).at(-1);
        assert.deepEqual(find?.args, ["find", "", JSON.stringify({ query, backward })]);
      });
    await page.keyboard.press("Shift+Enter");
    await lastFindIs("needle", true);
    await page.keyboard.press("Escape");
    await lastFindIs("", false);
    await page.close();
  });

  it("sends the zoom a zoom shortcut asks for", async () => {
    const state = browsingState();
    state.tabs[2].zoom = 4.95;
    state.shortcuts = [
      { id: "zoom-in", action: "zoom-in", title: "Zoom In", group: "Page", key: { code: 187, ctrl: true } },
    ];
    const page = await desktopPage(state);
    await page.keyboard.press("Control+Equal");
    await eventually(async () => {
      const [zoom] = await commandsNamed(page, "zoom");
      assert.deepEqual(zoom?.args, ["zoom", "", "5"]);
    });
    await page.close();
  });
});
