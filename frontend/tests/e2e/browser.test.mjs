import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browsingState, defaultShortcuts, manyTabsState } from "./fixtures.mjs";
import { chromiumSession } from "./harness.mjs";

const session = chromiumSession();

const scenario = (options, body) => session.withPreview(options, body);

const emptyState = () => ({ ...browsingState(), tabs: [], activeId: "", saved: [], history: [] });
const tabTitles = (page) => page.locator(".tab[data-tab-id] .tab-title").allTextContents();

describe("address panel", () => {
  it("opens a website in a new tab", () =>
    scenario({ state: emptyState() }, async (page) => {
      await page.getByRole("button", { name: "New tab (Ctrl T)" }).click();
      const field = page.getByPlaceholder("Search or enter address");
      await assert.doesNotReject(field.waitFor());
      assert.equal(await page.locator(".address-section-title").textContent(), "Recent websites");
      await field.fill("example.com");
      assert.equal(await page.locator(".suggestion.typed .suggestion-subtitle").textContent(), "Open website");
      assert.equal(await page.locator(".address-section-title").textContent(), "Open a website or search");
      await field.press("Enter");
      await page.locator(".address-panel").waitFor({ state: "detached" });
      assert.deepEqual(await tabTitles(page), ["example.com"]);
      assert.equal(await page.locator(".preview-page h2").textContent(), "example.com");
      // A reload keeps the preview's state.
      await page.reload();
      await page.locator(".tab[data-tab-id]").first().waitFor();
      assert.deepEqual(await tabTitles(page), ["example.com"]);
    }));

  it("searches with the chosen engine and shows the footer hints", () =>
    scenario({ state: emptyState() }, async (page) => {
      await page.keyboard.press("Control+KeyT");
      const field = page.getByPlaceholder("Search or enter address");
      await field.fill("example");
      assert.equal(await page.locator(".suggestion.typed .suggestion-subtitle").textContent(), "Search with Google");
      assert.deepEqual(await page.locator(".address-footer > span").allTextContents(), [
        "↑↓ Navigate",
        "⇥ Complete",
        "↵ Open",
        "Esc to close",
      ]);
      await field.press("Enter");
      assert.equal(await page.locator(".tab[data-tab-id] .tab-subtitle").textContent(), "google.com");
    }));

  it("moves through suggestions with the keys and completes with Tab", () =>
    scenario({ state: browsingState() }, async (page) => {
      await page.keyboard.press("Control+KeyL");
      const field = page.getByPlaceholder("Search or enter address");
      await field.fill("lisbon");
      const titles = await page.locator(".suggestion:not(.typed) .suggestion-title").allTextContents();
      // The open tab and the history entry for Lisbon are two different addresses.
      assert.deepEqual(titles, ["Lisbon weather", "A weekend in Lisbon"]);
      await field.press("ArrowDown");
      await field.press("ArrowDown");
      assert.equal(await page.locator(".suggestion.selected .suggestion-title").textContent(), "A weekend in Lisbon");
      await field.press("Tab");
      assert.equal(await field.inputValue(), "https://www.example.com/travel/lisbon");
      await field.press("Escape");
      await page.locator(".address-panel").waitFor({ state: "detached" });
    }));
});

describe("tabs", () => {
  it("pins a tab and reorders tabs by dragging", () =>
    scenario({ state: browsingState() }, async (page) => {
      const news = page.locator(".tab[data-tab-id]", { hasText: "Hacker News" });
      await news.hover();
      await news.getByRole("button", { name: "Pin tab" }).click();
      assert.deepEqual((await tabTitles(page)).slice(0, 3), ["Inbox — Mail", "Evening Playlist", "Hacker News"]);
      await page
        .locator(".tab[data-tab-id]", { hasText: "Lisbon weather" })
        .dragTo(page.locator(".tab[data-tab-id]", { hasText: "Web technology for developers" }));
      const titles = await tabTitles(page);
      assert.deepEqual(titles.slice(3, 5), ["Lisbon weather", "Web technology for developers"]);
    }));

  it("selects tabs with number shortcuts and shows badges while Ctrl is held", () =>
    scenario({ state: browsingState() }, async (page) => {
      await page.keyboard.down("Control");
      assert.equal(await page.locator(".tab-badge").count(), 7);
      await page.keyboard.press("Digit4");
      await page.keyboard.up("Control");
      assert.equal(await page.locator(".tab-badge").count(), 0);
      assert.equal(await page.locator(".tab-main[aria-current='page'] .tab-title").textContent(), "Hacker News");
    }));

  it("runs a bound shortcut only for its exact chord, never with the Windows key", () =>
    scenario({ state: browsingState() }, async (page) => {
      const count = async () => (await tabTitles(page)).length;
      await page.keyboard.press("Control+Shift+KeyB"); // not bound: nothing happens
      await page.keyboard.press("Meta+Control+KeyT");
      assert.equal(await count(), 7);
      await page.keyboard.press("Control+KeyT");
      assert.equal(await count(), 8);
      assert.ok(await page.getByPlaceholder("Search or enter address").isVisible());
    }));

  it("offers the tabs that do not fit in an overflow menu", () =>
    scenario({ state: manyTabsState(20, { tabLayout: "top" }), width: 900 }, async (page) => {
      const overflow = page.locator(".overflow-button");
      const label = await overflow.getAttribute("aria-label");
      const hidden = Number(/More tabs \((\d+) hidden\)/.exec(label)[1]);
      assert.equal((await tabTitles(page)).length + hidden, 20);
      await overflow.click();
      const items = page.locator(".context-menu .menu-item");
      assert.equal(await items.count(), hidden);
      await page.getByRole("menuitem", { name: "Site 20" }).click();
      assert.equal(await page.locator(".tab-main[aria-current='page'] .tab-title").textContent(), "Site 20");
    }));

  it("opens the volume slider from the audio button", () =>
    scenario({ state: browsingState() }, async (page) => {
      const music = page.locator("[data-tab-id='a00000000000000000000002']");
      assert.equal(await music.locator(".volume-text").textContent(), "50%");
      await music.getByRole("button", { name: "Adjust volume" }).click();
      const slider = page.getByRole("slider", { name: "Volume of Evening Playlist" });
      await slider.focus();
      await page.keyboard.press("ArrowRight");
      assert.equal(await music.locator(".volume-text").textContent(), "51%");
      await page.keyboard.press("Escape");
      await slider.waitFor({ state: "detached" });
    }));
});

describe("menus", () => {
  it("opens and dismisses the tab menu and its submenu with the keyboard", () =>
    scenario({ state: browsingState() }, async (page) => {
      await page.locator(".tab[data-tab-id]", { hasText: "Hacker News" }).click({ button: "right" });
      const menu = page.locator("[data-region='popup']");
      await menu.waitFor();
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Reload");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowRight");
      const submenu = page.locator("[data-region='submenu']");
      await submenu.waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Clear Cache");
      await page.keyboard.press("ArrowLeft");
      await submenu.waitFor({ state: "detached" });
      assert.match(await page.evaluate(() => document.activeElement?.textContent), /^Reload and/);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    }));

  it("opens the workspace menu from the keyboard in the hidden layout and shows the toast", () =>
    scenario({ state: browsingState({ sidebarVisible: false }) }, async (page) => {
      assert.ok(await page.locator(".app.hidden-layout").isVisible());
      await page.getByRole("button", { name: "Workspace menu" }).focus();
      await page.keyboard.press("Enter");
      await page.locator("[data-region='popup']").waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "BackAlt ←");
      await page.getByRole("menuitem", { name: "New Window" }).click();
      assert.equal(
        await page.getByRole("status").locator("span").textContent(),
        "This action is available in the Pembrel desktop app.",
      );
      await page.getByRole("button", { name: "Dismiss notification" }).click();
      // The live region stays, empty, so that the next message is announced too.
      assert.equal(await page.getByRole("status").textContent(), "");
    }));

  it("moves tabs to the top and back from the title bar and hides them with a shortcut", () =>
    scenario({ state: browsingState() }, async (page) => {
      await page.locator(".drag-area").click({ button: "right", position: { x: 600, y: 10 } });
      await page.getByRole("menuitem", { name: "Tab Placement" }).hover();
      await page.getByRole("menuitemradio", { name: "Top" }).click();
      await page.locator(".app.top-layout").waitFor();
      assert.equal(await page.locator(".titlebar").evaluate((element) => element.getBoundingClientRect().height), 52);
      await page.keyboard.press("Control+KeyB");
      await page.locator(".app.hidden-layout").waitFor();
      await page.getByRole("button", { name: "Show tabs (Ctrl B)" }).click();
      await page.locator(".app.top-layout").waitFor();
      await page.mouse.click(1040, 45, { button: "right" }); // below the window buttons
      await page.getByRole("menuitem", { name: "Tab Placement" }).click();
      await page.getByRole("menuitemradio", { name: "Left" }).click();
      await page.locator(".app.sidebar-layout").waitFor();
    }));

  it("toggles the saved pop-over in the top layout and opens a saved link", () =>
    scenario({ state: browsingState({ tabLayout: "top" }) }, async (page) => {
      await page.getByRole("button", { name: "Saved" }).click();
      const popover = page.locator("[data-region='saved']");
      await popover.waitFor();
      await popover.getByRole("treeitem", { name: /Preact guide/ }).click();
      await popover.waitFor({ state: "detached" });
      assert.equal(await page.locator(".tab-main[aria-current='page'] .tab-subtitle").textContent(), "preactjs.com");
    }));
});

describe("window kinds and sizes", () => {
  it("renders the secondary windows by the page's window parameter", async () => {
    for (const [kind, label] of [
      ["update", "Pembrel update"],
      ["make-app", "Make an App"],
    ]) {
      const page = await session.browser.newPage();
      await page.goto(`${session.url}?window=${kind}`);
      await page.getByRole("dialog", { name: label }).waitFor();
      assert.equal(await page.locator(".browser-viewport").count(), 0);
      await page.close();
    }
  });

  it("resizes the sidebar between 205 and 400 pixels and keeps the width", () =>
    scenario({ state: browsingState() }, async (page) => {
      const sidebarWidth = () => page.locator(".sidebar").evaluate((element) => element.getBoundingClientRect().width);
      assert.equal(await sidebarWidth(), 272);
      const handle = await page.locator(".sidebar-resizer").boundingBox();
      const x = handle.x + handle.width / 2;
      const y = handle.y + 200;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 60, y, { steps: 4 });
      assert.equal(await sidebarWidth(), 332);
      await page.mouse.move(x + 500, y, { steps: 4 });
      assert.equal(await sidebarWidth(), 400);
      await page.mouse.up();
      await page.reload();
      await page.locator(".tab[data-tab-id]").first().waitFor();
      assert.equal(await sidebarWidth(), 400);
    }));
});

describe("look", () => {
  const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  it("follows the theme setting and the system's dark preference", async () => {
    await scenario({ state: browsingState({ theme: "system" }), colorScheme: "dark" }, async (page) => {
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "system");
      assert.equal(await background(page), "rgba(36, 36, 43, 0.925)");
    });
    await scenario({ state: browsingState({ theme: "light" }), colorScheme: "dark" }, async (page) => {
      assert.equal(await background(page), "rgba(233, 233, 236, 0.81)");
    });
  });

  it("uses the 13-pixel Segoe UI type", () =>
    scenario({ state: browsingState() }, async (page) => {
      const font = await page.evaluate(() => getComputedStyle(document.body).font);
      assert.match(font, /13px/);
      assert.match(font, /"Segoe UI Variable", "Segoe UI", sans-serif/);
    }));

  it("starts a blank window with the start hint for the open-address key", async () => {
    await scenario({ state: { ...emptyState(), shortcuts: defaultShortcuts } }, async (page) => {
      assert.equal(await page.locator(".new-tab-row .key-hint").textContent(), "Ctrl T");
      assert.deepEqual(await page.locator(".start-hint > *").allTextContents(), ["Press", "CtrlL", "to Start"]);
      await page.locator(".start-hint").click();
      assert.ok(await page.getByPlaceholder("Search or enter address").isVisible());
    });
    const unbound = defaultShortcuts.map(({ key, ...shortcut }) =>
      shortcut.action === "open-address" ? shortcut : { ...shortcut, key },
    );
    await scenario({ state: { ...emptyState(), shortcuts: unbound } }, async (page) => {
      assert.equal(await page.locator(".start-hint").textContent(), "Open…");
    });
  });
});
