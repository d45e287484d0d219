// Screenshots of the dialogs, the settings pages and the secondary windows, light and dark,
// saved under test-results/ for people to look at.
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { launchBrowser, openPreview, screenshotPath, serveDist } from "./harness.mjs";
import { dialogState } from "./fixtures.mjs";
import { openFakeShellWindow } from "./fakeShell.mjs";

let server;
let chromium;

before(async () => {
  server = await serveDist();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function save(page, name) {
  await page.waitForTimeout(200);
  const path = screenshotPath(`${name}.png`);
  await page.screenshot({ path });
  assert.ok(statSync(path).size > 5_000);
}

async function shootBrowser(name, theme, prepare, settings = {}) {
  const { page, errors } = await openPreview(chromium.browser, server.url, {
    state: dialogState({ theme, ...settings }),
    colorScheme: theme,
    width: 1200,
    height: 760,
  });
  try {
    await prepare(page);
    await save(page, name);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

async function openSettingsPage(page, name) {
  await page.keyboard.press("Control+Comma");
  await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor();
  await page.locator(".settings-nav-item", { hasText: name }).click();
}

const updateCheck = {
  ShouldUpdate: true, CurrentVersion: "1.0.3", LatestVersion: "1.1.0", ReleaseNotes: "Bug fixes and improvements",
  URL: "https://updates.example/1.1.0/x64/pembrel-app.exe", BinarySignatureURL: "https://updates.example/1.1.0/x64/pembrel-app.exe.minisig", Ready: false,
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
        await page.getByLabel("Chrome Web Store extension URL").fill("https://chromewebstore.google.com/detail/notes/abcdefghijklmnopabcdefghijklmnoa");
        await page.getByRole("button", { name: "Download Extension" }).click();
        await page.getByRole("alertdialog").waitFor();
      }));

    it(`make-an-app window, ${theme}`, async () => {
      const { page, errors } = await openPreview(chromium.browser, `${server.url}?window=make-app&name=Lisbon%20weather&url=https%3A%2F%2Fweather.example.com%2Flisbon`, {
        state: dialogState({ theme }),
        colorScheme: theme,
        width: 430,
        height: 548,
        ready: ".make-app-form",
      });
      await save(page, `make-app-${theme}`);
      assert.deepEqual(errors, []);
      await page.close();
    });

    it(`update window, ${theme}`, async () => {
      const page = await openFakeShellWindow(chromium.browser, `${server.url}?window=update`, {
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
});
