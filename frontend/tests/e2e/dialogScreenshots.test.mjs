// Screenshots of the dialogs, the settings pages and the secondary windows, light and dark,
// saved under test-results/ for people to look at.
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { describe, it } from "node:test";
import { audit } from "./axe.mjs";
import { openFakeShellWindow } from "./fakeShell.mjs";
import { defaultShortcuts, dialogState } from "./fixtures.mjs";
import { chromiumSession, openPreview, screenshotPath, settled } from "./harness.mjs";

const session = chromiumSession();

async function save(page, name) {
  await settled(page);
  const path = screenshotPath(`${name}.png`);
  await page.screenshot({ path });
  assert.ok(statSync(path).size > 5_000);
  await audit(page, name);
}

async function shootBrowser(name, theme, prepare, settings = {}) {
  await session.withPreview(
    { state: dialogState({ theme, ...settings }), colorScheme: theme, width: 1200, height: 760 },
    async (page) => {
      await prepare(page);
      await save(page, name);
    },
  );
}

async function openSettingsPage(page, name) {
  await page.keyboard.press("Control+Comma");
  await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor();
  await page.locator(".settings-nav-item", { hasText: name }).click();
}

const pageSource = `<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Web technology for developers</title>
  <link rel="stylesheet" href="/static/main.css">
</head>

<body class="docs">
  <header class="top-navigation">
    <a href="/" class="logo">MDN Web Docs</a>
    <nav><a href="/en-US/docs/Web">References</a> <a href="/en-US/docs/Learn">Guides</a></nav>
  </header>
  <main id="content">
    <h1>Web technology for developers</h1>
    <p>The open Web presents incredible opportunities for developers.</p>
  </main>
  <script src="/static/main.js" defer></script>
</body>
</html>
`;

const updateCheck = {
  ShouldUpdate: true,
  CurrentVersion: "1.0.3",
  LatestVersion: "1.1.0",
  ReleaseNotes: "Bug fixes and improvements",
  URL: "https://updates.example/1.1.0/x64/pembrel-app.exe",
  BinarySignatureURL: "https://updates.example/1.1.0/x64/pembrel-app.exe.minisig",
  Ready: false,
};

describe("dialog screenshots", () => {
  for (const theme of ["light", "dark"]) {
    for (const page of ["General", "Shortcuts", "Extensions", "Privacy", "About"]) {
      it(`settings ${page}, ${theme}`, () =>
        shootBrowser(`settings-${page.toLowerCase()}-${theme}`, theme, (tab) => openSettingsPage(tab, page)));
    }

    it(`history, ${theme}`, () =>
      shootBrowser(`history-${theme}`, theme, async (page) => {
        await page.keyboard.press("Control+KeyH");
        await page.getByRole("dialog", { name: "History" }).waitFor();
      }));

    it(`downloads, ${theme}`, () =>
      shootBrowser(`downloads-${theme}`, theme, async (page) => {
        await page.keyboard.press("Control+KeyJ");
        await page.getByRole("dialog", { name: "Downloads" }).waitFor();
      }));

    it(`review over the settings, ${theme}`, () =>
      shootBrowser(`review-${theme}`, theme, async (page) => {
        await openSettingsPage(page, "Extensions");
        await page.getByRole("button", { name: "Install from URL" }).click();
        await page
          .getByLabel("Chrome Web Store extension URL")
          .fill("https://chromewebstore.google.com/detail/notes/abcdefghijklmnopabcdefghijklmnoa");
        await page.getByRole("button", { name: "Download Extension" }).click();
        await page.getByRole("alertdialog").waitFor();
      }));

    it(`settings General with a custom search engine, ${theme}`, () =>
      shootBrowser(
        `settings-general-custom-${theme}`,
        theme,
        async (page) => {
          await openSettingsPage(page, "General");
          await page.locator(".settings-page").evaluate((element) => element.scrollTo(0, element.scrollHeight));
        },
        { searchEngine: "custom", customSearchURL: "https://search.example.com/?q=%s" },
      ));

    it(`extension cards with access lines and a warning, ${theme}`, () =>
      shootBrowser(`settings-extensions-cards-${theme}`, theme, async (page) => {
        await openSettingsPage(page, "Extensions");
        await page
          .locator(".extension-card", { hasText: "Tab Notes" })
          .getByRole("button", { name: "See Access" })
          .click();
        await page.locator(".settings-page").evaluate((element) => element.scrollTo(0, 330));
      }));

    it(`page source, ${theme}`, async () => {
      const state = { ...dialogState({ theme }), shortcuts: defaultShortcuts };
      const page = await openFakeShellWindow(session.browser, session.url, {
        state,
        answers: { Command: pageSource },
        width: 1200,
        height: 760,
        colorScheme: theme,
      });
      await page.locator(".tab[data-tab-id]").first().waitFor();
      await page.keyboard.press("Control+KeyI");
      await page.locator(".source-lines").waitFor();
      await save(page, `source-${theme}`);
      await page.getByLabel("Filter source lines").fill("web");
      await save(page, `source-filtered-${theme}`);
      await page.close();
    });

    it(`make-an-app window, ${theme}`, async () => {
      const { page, errors } = await openPreview(
        session.browser,
        `${session.url}?window=make-app&name=Lisbon%20weather&url=https%3A%2F%2Fweather.example.com%2Flisbon`,
        {
          state: dialogState({ theme }),
          colorScheme: theme,
          width: 430,
          height: 548,
          ready: ".make-app-form",
        },
      );
      await save(page, `make-app-${theme}`);
      assert.deepEqual(errors, []);
      await page.close();
    });

    it(`update window, ${theme}`, async () => {
      const page = await openFakeShellWindow(session.browser, `${session.url}?window=update`, {
        state: dialogState({ theme }),
        answers: { CheckUpdates: updateCheck, DoUpdate: "wait" },
        width: 400,
        height: 140,
      });
      await page.getByText("A new version of Pembrel is available!").waitFor();
      await save(page, `update-available-${theme}`);
      await page.getByRole("button", { name: "Install Update" }).click();
      await page.evaluate(() => window.__push("UpdateDownloadProgress", 42.7));
      await page.getByText("42% downloaded").waitFor();
      await save(page, `update-downloading-${theme}`);
      await page.close();
    });
  }

  it("a refused shortcut", () =>
    shootBrowser("settings-shortcuts-refusal-light", "light", async (page) => {
      await openSettingsPage(page, "Shortcuts");
      await page.getByLabel("Search shortcuts").fill("find");
      await page.locator(".shortcut-row", { hasText: "Find in Page" }).locator(".key-recorder").click();
      await page.keyboard.press("Control+KeyP");
      await page.getByRole("alert").waitFor();
    }));

  it("the install-from-link dialog", () =>
    shootBrowser("install-link-light", "light", async (page) => {
      await openSettingsPage(page, "Extensions");
      await page.getByRole("button", { name: "Install from URL" }).click();
    }));

  it("the folder dialog", () =>
    shootBrowser("folder-light", "light", async (page) => {
      await page.locator(".sidebar").getByRole("button", { name: "New folder" }).click();
      await page.getByLabel("Folder name").fill("Travel plans");
    }));

  it("an empty history", () =>
    shootBrowser("history-empty-dark", "dark", async (page) => {
      await page.keyboard.press("Control+KeyH");
      await page.getByLabel("Search history").fill("no such page");
    }));
});
