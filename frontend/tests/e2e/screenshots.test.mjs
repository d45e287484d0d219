// Screenshots of the browser window for people to look at, saved under test-results/.
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { describe, it } from "node:test";
import { audit } from "./axe.mjs";
import { browsingState } from "./fixtures.mjs";
import { chromiumSession, screenshotPath, settled } from "./harness.mjs";

const session = chromiumSession();

async function shoot(name, settings, colorScheme, prepare = async () => {}) {
  await session.withPreview({ state: browsingState(settings), colorScheme, width: 1200, height: 760 }, async (page) => {
    await prepare(page);
    await settled(page);
    const path = screenshotPath(`${name}.png`);
    await page.screenshot({ path });
    assert.ok(statSync(path).size > 10_000);
    await audit(page, name);
  });
}

describe("screenshots", () => {
  for (const theme of ["light", "dark"]) {
    it(`sidebar layout, ${theme}`, () =>
      shoot(`sidebar-${theme}`, { theme, tabLayout: "sidebar" }, theme, async (page) => {
        await page.locator(".saved-row.folder").click();
      }));

    it(`top layout, ${theme}`, () => shoot(`top-${theme}`, { theme, tabLayout: "top" }, theme));

    it(`address panel, ${theme}`, () =>
      shoot(`address-${theme}`, { theme }, theme, async (page) => {
        await page.keyboard.press("Control+KeyL");
        await page.getByPlaceholder("Search or enter address").fill("e");
      }));

    it(`tab menu, ${theme}`, () =>
      shoot(`menu-${theme}`, { theme, tabLayout: "top" }, theme, async (page) => {
        await page
          .locator(".tab[data-tab-id]", { hasText: "Hacker News" })
          .click({ button: "right", position: { x: 40, y: 20 } });
        await page.getByRole("menuitem", { name: "Unload after" }).hover();
        await page.locator("[data-region='submenu']").waitFor();
      }));
  }

  it("hidden layout with the workspace menu", () =>
    shoot("hidden-light", { theme: "light", sidebarVisible: false }, "light", async (page) => {
      await page.getByRole("button", { name: "Workspace menu" }).click();
    }));

  it("sidebar search with history", () =>
    shoot("search-light", { theme: "light" }, "light", async (page) => {
      await page.getByPlaceholder("Search tabs and history").fill("e");
    }));
});
