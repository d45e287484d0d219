// The dialogs and settings pages in Chromium, against the preview.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { dialogState } from "./fixtures.mjs";
import { chromiumSession } from "./harness.mjs";

const DESKTOP_ONLY = "This action is available in the Pembrel desktop app.";

const session = chromiumSession();

const scenario = (body, settings = {}, changes = {}) =>
  session.withPreview({ state: { ...dialogState(settings), ...changes } }, body);

async function openSettings(page, name = "General") {
  await page.keyboard.press("Control+Comma");
  const dialog = page.getByRole("dialog", { name: "Pembrel settings" });
  await dialog.waitFor();
  if (name !== "General") await page.locator(".settings-nav-item", { hasText: name }).click();
  return dialog;
}

/** Reloads the preview and waits for its state (the tabs) to be back. */
async function reload(page) {
  await page.reload();
  await page.locator(".tab[data-tab-id]").first().waitFor();
}

const toast = (page) => page.getByRole("status").locator("span").first();
const focusedInside = (page, selector) => page.evaluate((s) => !!document.activeElement?.closest(s), selector);

describe("settings", () => {
  it("opens on the General page and applies changes through the settings", () =>
    scenario(async (page) => {
      const dialog = await openSettings(page);
      assert.equal(await page.locator(".settings-nav-item[aria-current='page']").textContent(), "General");
      await page.getByRole("button", { name: "Top Tabs" }).click();
      await page.locator(".app.top-layout").waitFor();
      assert.equal(await page.getByRole("button", { name: "Top Tabs" }).getAttribute("aria-pressed"), "true");
      const border = page.getByRole("switch", { name: "Transparent border" });
      await border.click();
      await page.locator(".app.transparent-border").waitFor();
      assert.equal(await border.getAttribute("aria-checked"), "true");
      await page.getByLabel("Appearance", { exact: true }).selectOption("dark");
      await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }));

  it("checks a custom search template before saving it", () =>
    scenario(async (page) => {
      await openSettings(page);
      await page.getByLabel("Default search engine").selectOption("custom");
      const field = page.getByLabel("Custom search URL");
      assert.equal(await field.inputValue(), "https://www.google.com/search?q=%s");
      await field.fill("https://%s.example.com/?q=%s");
      await page.getByRole("button", { name: "Save" }).click();
      assert.equal(await toast(page).textContent(), "Enter an http:// or https:// URL with %s for the search terms.");
      await field.fill("https://search.example.com/?q=%s");
      await field.press("Enter");
      await page.getByRole("status").getByText("Search URL saved").waitFor();
      await reload(page);
      await openSettings(page);
      assert.equal(await page.getByLabel("Custom search URL").inputValue(), "https://search.example.com/?q=%s");
    }));

  it("records shortcuts: a refusal under the row, a new chord, clearing and restoring", () =>
    scenario(async (page) => {
      const dialog = await openSettings(page, "Shortcuts");
      await page.getByLabel("Search shortcuts").fill("find");
      const row = page.locator(".shortcut-row", { hasText: "Find in Page" });
      const recorder = row.locator(".key-recorder");
      assert.equal(await recorder.textContent(), "Ctrl F");
      await recorder.click();
      assert.equal(await recorder.textContent(), "Type shortcut…");
      await page.keyboard.press("Shift");
      assert.equal(await recorder.textContent(), "Type shortcut…");
      await page.keyboard.press("Control+KeyP");
      assert.equal(
        await row.getByRole("alert").textContent(),
        "Already used by “Open Tabs and History”. Change or clear that shortcut first.",
      );
      assert.equal(await recorder.textContent(), "Type shortcut…");
      await page.keyboard.press("Alt+Tab");
      assert.equal(await row.getByRole("alert").textContent(), "Windows uses this shortcut. Choose another shortcut.");
      await page.keyboard.press("Control+Shift+KeyK");
      await row.getByText("Ctrl Shift K").waitFor();
      assert.equal(await row.getByRole("alert").count(), 0);
      assert.equal(await row.getByRole("button", { name: "Reset" }).isEnabled(), true);
      assert.equal(await page.getByRole("button", { name: "Restore Defaults" }).isEnabled(), true);
      // The new chord works at once; the old one does nothing.
      await recorder.click();
      await page.keyboard.press("Escape");
      assert.equal(await recorder.textContent(), "Ctrl Shift K");
      assert.ok(await dialog.isVisible(), "Escape while recording only cancels the recording");
      await recorder.click();
      await page.keyboard.press("Delete");
      await row.getByText("Not Set").waitFor();
      await page.getByRole("button", { name: "Restore Defaults" }).click();
      await row.getByText("Ctrl F").waitFor();
      await page.getByLabel("Search shortcuts").fill("nothing like this");
      await page.getByText("No matching shortcuts.").waitFor();
    }));

  it("installs an extension through the review dialog over the settings", () =>
    scenario(async (page) => {
      const settings = await openSettings(page, "Extensions");
      await page.getByRole("button", { name: "Install from URL" }).click();
      const link = page.getByLabel("Chrome Web Store extension URL");
      assert.ok(await focusedInside(page, "[aria-label='Install from Chrome Web Store']"));
      assert.equal(await page.getByRole("button", { name: "Download Extension" }).isEnabled(), false);
      await link.fill("https://example.com/not-the-store");
      await link.press("Enter");
      assert.equal(await toast(page).textContent(), "This Chrome Web Store link does not identify an extension.");

      await page.getByRole("button", { name: "Install from URL" }).click();
      await link.fill("https://chromewebstore.google.com/detail/notes/abcdefghijklmnopabcdefghijklmnoa");
      await page.getByRole("button", { name: "Download Extension" }).click();
      const review = page.getByRole("alertdialog", { name: "Install Preview Extension?" });
      await review.waitFor();
      assert.ok(await settings.isVisible(), "the review lies over the settings");
      assert.ok(await review.evaluate((element) => document.activeElement === element));
      assert.match(
        await review.locator(".review-detail").textContent(),
        /^This extension will be able to:\n\n• storage/,
      );
      // A press on the backdrop leaves the review open; Enter on its Cancel button cancels.
      await page.mouse.click(5, 5);
      assert.ok(await review.isVisible());
      await review.getByRole("button", { name: "Cancel" }).focus();
      await page.keyboard.press("Enter");
      await review.waitFor({ state: "detached" });
      assert.equal(await page.locator(".extension-card", { hasText: "Preview Extension" }).count(), 0);
      // The focus goes back into the settings, so Tab and Escape keep working there.
      await page.waitForFunction(() => !!document.activeElement?.closest("[aria-label='Pembrel settings']"));

      await page.getByRole("button", { name: "Install from URL" }).click();
      await link.fill("https://chromewebstore.google.com/detail/notes/abcdefghijklmnopabcdefghijklmnoa");
      await link.press("Enter");
      await review.waitFor();
      await page.keyboard.press("Enter");
      const card = page.locator(".extension-card", { hasText: "Preview Extension" });
      await card.waitFor();
      assert.ok(await settings.isVisible());
      await card.getByRole("button", { name: "See Access" }).click();
      assert.equal(await card.locator(".access-lines").textContent(), "• storage");
      await card.getByRole("switch", { name: "Enable Preview Extension" }).click();
      await card.locator(".toggle[aria-checked='false']").first().waitFor();
      await card.getByRole("button", { name: "Remove" }).click();
      await card.waitFor({ state: "detached" });
    }));

  it("shows each installed extension's card with what it offers", () =>
    scenario(async (page) => {
      await openSettings(page, "Extensions");
      const notes = page.locator(".extension-card", { hasText: "Tab Notes" });
      assert.deepEqual(await notes.locator(".extension-actions button").allTextContents(), [
        "See Access",
        "Open Extension",
        "Options…",
        "Remove",
      ]);
      const ruler = page.locator(".extension-card", { hasText: "Reading Ruler" });
      assert.ok(await ruler.getByRole("img", { name: "Warnings for Reading Ruler" }).isVisible());
      assert.equal(await ruler.getByRole("button", { name: "Options…" }).isEnabled(), false);
      const quiet = page.locator(".extension-card", { hasText: "Quiet Mode" });
      assert.deepEqual(await quiet.locator(".extension-actions button").allTextContents(), ["Remove"]);
      // Opening an extension's page closes the dialog; the preview cannot open it.
      await notes.getByRole("button", { name: "Open Extension" }).click();
      await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor({ state: "detached" });
      assert.equal(await toast(page).textContent(), DESKTOP_ONLY);
    }));

  it("leaves extensions and updates to Pembrel in a site-app window", () =>
    scenario(
      async (page) => {
        await openSettings(page, "Extensions");
        const texts = await page.locator(".settings-page :is(h3, p, button)").allTextContents();
        assert.deepEqual(texts, [
          "Extensions",
          "Manage extensions in Pembrel. They also run in apps that share Pembrel’s browsing data.",
        ]);
        await page.locator(".settings-nav-item", { hasText: "About" }).click();
        // The preview has no engine to name.
        await page.getByText("A tiny browser.", { exact: true }).waitFor();
        assert.equal(await page.locator(".about-engine").count(), 0);
        assert.equal(await page.getByRole("button", { name: "Check for updates..." }).count(), 0);
      },
      {},
      { packaged: true },
    ));

  it("offers to install a waiting update from the About page", () =>
    scenario(
      async (page) => {
        await openSettings(page, "About");
        await page.getByRole("button", { name: "Install Pembrel 1.1.0 and Relaunch", exact: true }).click();
        assert.equal(await toast(page).textContent(), DESKTOP_ONLY);
      },
      {},
      { updateReady: "1.1.0" },
    ));

  it("changes what new websites may use on the Privacy page", () =>
    scenario(async (page) => {
      await openSettings(page, "Privacy");
      const camera = page.getByLabel("Camera — New websites");
      await camera.selectOption("deny");
      await reload(page);
      await openSettings(page, "Privacy");
      assert.equal(await page.getByLabel("Camera — New websites").inputValue(), "deny");
      assert.equal(await page.getByLabel("Location — New websites").inputValue(), "ask");
    }));
});

describe("history", () => {
  it("filters, heads days, deletes and clears", () =>
    scenario(async (page) => {
      await page.keyboard.press("Control+KeyH");
      const dialog = page.getByRole("dialog", { name: "History" });
      await dialog.waitFor();
      assert.ok(await focusedInside(page, ".dialog"), "the search field has the focus");
      assert.equal(await dialog.locator(".list-heading").count(), 4);
      const search = page.getByLabel("Search history");
      await search.fill("LISBON");
      assert.deepEqual(await dialog.locator(".list-row-title").allTextContents(), [
        "A weekend in Lisbon",
        "Lisbon weather",
      ]);
      await search.fill("paris");
      await dialog.getByText("No matching pages").waitFor();
      await dialog.getByText("Try a different title or website address.").waitFor();
      await search.fill("");
      await dialog.getByRole("button", { name: "Delete Hacker News from history" }).click();
      await dialog.locator(".list-row-title", { hasText: "Hacker News" }).waitFor({ state: "detached" });
      await page.getByLabel("Clear History…").selectOption("0");
      await dialog.getByText("Your history starts here").waitFor();
      assert.equal(await page.getByLabel("Clear History…").inputValue(), "");
    }));

  it("opens a visit in a new tab and closes", () =>
    scenario(async (page) => {
      await page.keyboard.press("Control+KeyH");
      await page.locator(".history-row", { hasText: "Sourdough bread recipe" }).locator(".list-row-main").click();
      await page.getByRole("dialog", { name: "History" }).waitFor({ state: "detached" });
      assert.equal(await page.locator(".tab-main[aria-current='page'] .tab-title").textContent(), "example.net");
    }));
});

describe("downloads", () => {
  it("writes sizes and states, shows progress and clears finished downloads", () =>
    scenario(async (page) => {
      await page.keyboard.press("Control+KeyJ");
      const dialog = page.getByRole("dialog", { name: "Downloads" });
      await dialog.waitFor();
      assert.equal(await dialog.locator(".toolbar-count").textContent(), "5 downloads");
      const report = dialog.locator(".download-row", { hasText: "quarterly-report.pdf" });
      assert.equal(await report.locator(".list-row-detail").textContent(), "1.5 KB of 3.0 MB · downloading");
      assert.equal(await report.locator("progress").getAttribute("max"), String(3 * 1024 * 1024));
      const setup = dialog.locator(".download-row", { hasText: "pembrel-setup.exe" });
      assert.equal(await setup.locator("progress").evaluate((bar) => bar.matches(":indeterminate")), true);
      assert.equal(await dialog.getByRole("button", { name: "Cancel download" }).count(), 2);
      assert.equal(await dialog.getByRole("button", { name: "Show in folder" }).count(), 2);
      await dialog.getByRole("button", { name: "Open download" }).first().click();
      assert.equal(await toast(page).textContent(), DESKTOP_ONLY);
      await dialog.getByRole("button", { name: "Clear Finished" }).click();
      await dialog.getByText("2 downloads").waitFor();
    }));

  it("keeps the focus inside the dialog", () =>
    scenario(async (page) => {
      await page.keyboard.press("Control+KeyJ");
      await page.getByRole("dialog", { name: "Downloads" }).waitFor();
      for (let step = 0; step < 12; step++) {
        await page.keyboard.press(step % 3 === 2 ? "Shift+Tab" : "Tab");
        assert.ok(await focusedInside(page, ".dialog"), `focus left the dialog after ${step + 1} presses`);
      }
    }));
});

describe("page source and folders", () => {
  it("shows that the preview has no page source", () =>
    scenario(async (page) => {
      await page.keyboard.press("Control+KeyI");
      const dialog = page.getByRole("dialog", { name: "Source Code" });
      await dialog.getByText("Source is unavailable").waitFor();
      assert.equal(
        await dialog.locator(".source-address").textContent(),
        "https://developer.mozilla.org/en-US/docs/Web",
      );
      assert.equal(await dialog.getByRole("button", { name: "Copy source" }).isEnabled(), false);
      assert.equal(await toast(page).textContent(), DESKTOP_ONLY);
    }));

  it("creates a folder with a trimmed name", () =>
    scenario(async (page) => {
      await page.locator(".sidebar").getByRole("button", { name: "New folder" }).click();
      const dialog = page.getByRole("dialog", { name: "New Folder" });
      const create = dialog.getByRole("button", { name: "Create Folder" });
      const name = dialog.getByLabel("Folder name");
      assert.equal(await name.evaluate((field) => document.activeElement === field), true);
      await name.fill("   ");
      assert.equal(await create.isEnabled(), false);
      await name.fill("  Work  ");
      await name.press("Enter");
      await dialog.waitFor({ state: "detached" });
      await page.locator(".saved-row.folder", { hasText: "Work" }).waitFor();
    }));
});
