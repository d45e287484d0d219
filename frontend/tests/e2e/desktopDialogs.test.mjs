// The secondary windows and the dialogs' calls in desktop mode, over a stand-in shell: what goes
// over the wire, and how the windows follow the answers.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { callsOf, openFakeShellWindow, windowOps } from "./fakeShell.mjs";
import { defaultShortcuts, dialogState } from "./fixtures.mjs";
import { chromiumSession, eventually, openPreview } from "./harness.mjs";

const session = chromiumSession();

const check = {
  ShouldUpdate: true,
  CurrentVersion: "1.0.3",
  LatestVersion: "1.1.0",
  ReleaseNotes: "Bug fixes and improvements",
  URL: "https://updates.example/x64/pembrel-app.exe",
  BinarySignatureURL: "https://updates.example/x64/pembrel-app.exe.minisig",
  Ready: false,
};

async function updateWindow(answers) {
  return openFakeShellWindow(session.browser, `${session.url}?window=update`, {
    state: dialogState(),
    answers,
    width: 400,
    height: 140,
  });
}

const sizes = async (page) => (await windowOps(page)).filter(({ op }) => op === "setSize").map(({ args }) => args);
const closed = (page) => page.waitForFunction(() => window.__closed === true);

describe("update window", () => {
  it("offers a newer version, downloads it with progress and restarts", async () => {
    const page = await updateWindow({ CheckUpdates: check, DoUpdate: "wait" });
    await page.getByText("Checking for updates...").waitFor();
    await page.getByText("A new version of Pembrel is available!").waitFor();
    assert.deepEqual(await sizes(page), [[400, 372]]);
    await page
      .getByText("Pembrel 1.1.0 is now available — you have 1.0.3. Would you like to download it now?")
      .waitFor();
    assert.equal(await page.locator(".release-notes").textContent(), "Bug fixes and improvements");
    await page.getByRole("button", { name: "Install Update" }).click();
    await page.getByText("Downloading update...").waitFor();
    assert.deepEqual((await sizes(page)).at(-1), [400, 156]);
    assert.deepEqual((await callsOf(page, "DoUpdate"))[0].args, [check.URL, check.BinarySignatureURL]);
    await page.evaluate(() => window.__push("UpdateDownloadProgress", 42.7));
    await page.getByText("42% downloaded").waitFor();
    await page.evaluate(() =>
      window.__answer("DoUpdate", { result: { Successful: true, Cancelled: false, Error: "" } }),
    );
    await page.getByText("Download finished").waitFor();
    await page.getByText("100% downloaded").waitFor();
    await page.getByRole("button", { name: "Restart" }).click();
    await page.waitForFunction(() => window.__sent.some((message) => message.method === "RestartApp"));
    await page.close();
  });

  it("shows a waiting download as finished after a second", async () => {
    const page = await updateWindow({ CheckUpdates: { ...check, Ready: true } });
    const started = Date.now();
    await page.getByText("Download finished").waitFor();
    assert.ok(Date.now() - started >= 900, "the answer is shown one second after it came");
    assert.ok(await page.getByRole("button", { name: "Restart" }).isVisible());
    assert.deepEqual(await sizes(page), [[400, 156]]);
    await page.close();
  });

  it("says when the running version is the newest", async () => {
    const page = await updateWindow({ CheckUpdates: { ...check, ShouldUpdate: false, LatestVersion: "1.0.3" } });
    await page.getByText("You are up to date!").waitFor();
    await page.getByText("Pembrel 1.0.3 is currently the newest version available.").waitFor();
    await page.close();
  });

  it("tells a failed check from a failed download", async () => {
    let page = await updateWindow({ CheckUpdates: { error: "Error checking for update" } });
    await page.getByText("Pembrel could not check for updates. Please try again later.").waitFor();
    await page.getByRole("button", { name: "Close" }).last().click();
    await closed(page);
    await page.close();

    page = await updateWindow({
      CheckUpdates: check,
      DoUpdate: { Successful: false, Cancelled: false, Error: "bad signature" },
    });
    await page.getByRole("button", { name: "Install Update" }).click();
    await page.getByText("An error occurred while downloading the update. Please try again later.").waitFor();
    await page.getByRole("button", { name: "Cancel Update" }).click();
    await closed(page);
    await page.close();
  });

  it("cancels a download and closes when the download reports the cancellation", async () => {
    const page = await updateWindow({ CheckUpdates: check, DoUpdate: "wait" });
    await page.getByRole("button", { name: "Install Update" }).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.waitForFunction(() => window.__sent.some((message) => message.method === "CancelUpdate"));
    await page.evaluate(() =>
      window.__answer("DoUpdate", { result: { Successful: false, Cancelled: true, Error: "" } }),
    );
    await closed(page);
    await page.close();
  });
});

describe("make-an-app window", () => {
  const url = (query) => `${session.url}?window=make-app&${query}`;

  it("sends the app's details in their normal form and closes", async () => {
    const page = await openFakeShellWindow(session.browser, url("name=Mail&url=HTTPS%3A%2F%2FMail.Example.com"), {
      state: dialogState({ theme: "dark" }),
      width: 430,
      height: 548,
    });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    assert.equal(await page.getByLabel("App name").evaluate((field) => document.activeElement === field), true);
    await page.getByLabel("App name").fill("  Mail  ");
    await page.getByLabel("Keep website data separate").uncheck();
    await page.getByRole("button", { name: "Create App" }).click();
    await closed(page);
    const [call] = await callsOf(page, "Command");
    assert.equal(call.args[0], "make-app");
    assert.deepEqual(JSON.parse(call.args[2]), {
      name: "Mail",
      url: "https://mail.example.com/",
      separateProfile: false,
      desktopShortcut: true,
    });
    await page.close();
  });

  it("shows the controller's refusal in the form and stays open", async () => {
    const page = await openFakeShellWindow(session.browser, url("name=Mail&url=https%3A%2F%2Fmail.example.com%2F"), {
      state: dialogState(),
      answers: { Command: { error: "Invalid app details" } },
      width: 430,
      height: 548,
    });
    await page.getByRole("button", { name: "Create App" }).click();
    assert.equal(await page.getByRole("alert").textContent(), "Invalid app details");
    assert.equal(await page.getByRole("button", { name: "Create App" }).isEnabled(), true);
    assert.equal(await page.evaluate(() => window.__closed === true), false);
    await page.close();
  });

  it("refuses other schemes and blank fields in the preview", async () => {
    const { page, errors } = await openPreview(session.browser, url("name=&url=ftp%3A%2F%2Ffiles.example.com"), {
      state: dialogState(),
      width: 430,
      height: 548,
      ready: ".make-app-form",
    });
    const create = page.getByRole("button", { name: "Create App" });
    assert.equal(await create.isEnabled(), false);
    await page.getByLabel("App name").fill("Files");
    await create.click();
    assert.equal(await page.getByRole("alert").textContent(), "Enter an http:// or https:// website address.");
    await page.getByLabel("Website address").fill("https://files.example.com");
    await create.click();
    await page.getByRole("alert").getByText("This action is available in the Pembrel desktop app.").waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("browser dialogs in desktop mode", () => {
  async function browserWindow(answers = {}) {
    const state = { ...dialogState(), shortcuts: defaultShortcuts };
    const page = await openFakeShellWindow(session.browser, session.url, { state, answers, width: 1100, height: 700 });
    await page.locator(".tab[data-tab-id]").first().waitFor();
    return page;
  }
  const overlay = async (page) => (await callsOf(page, "SetOverlayVisible")).map((call) => call.args[0]);
  const commands = async (page) => (await callsOf(page, "Command")).map((call) => call.args);

  it("hides the page views while the history dialog is open", async () => {
    const page = await browserWindow();
    await page.keyboard.press("Control+KeyH");
    await page.getByRole("dialog", { name: "History" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "History" }).waitFor({ state: "detached" });
    await eventually(async () => assert.deepEqual(await overlay(page), [true, false]));
    await page.close();
  });

  it("sends the complete settings record and the shortcut chords", async () => {
    const page = await browserWindow();
    await page.keyboard.press("Control+Comma");
    await page.getByRole("switch", { name: "Always on top" }).click();
    const [update] = await callsOf(page, "UpdateSettings");
    assert.equal(update.args[0].alwaysOnTop, true);
    assert.equal(update.args[0].downloadDirectory, "/home/ana/Downloads");
    assert.equal(update.args[0].sidebarWidth, 272);
    await page.locator(".settings-nav-item", { hasText: "Shortcuts" }).click();
    const recorder = page.locator(".shortcut-row", { hasText: "Switch to Tab 3" }).locator(".key-recorder");
    await recorder.click();
    await page.keyboard.press("Control+Shift+KeyK");
    await page.waitForFunction(() => window.__sent.some((message) => message.args?.[0] === "set-shortcut"));
    await recorder.click();
    await page.keyboard.press("Backspace");
    await eventually(async () => {
      const sent = (await commands(page)).filter(([name]) => name === "set-shortcut");
      assert.deepEqual(sent, [
        ["set-shortcut", "select-tab-3", '{"code":75,"ctrl":true,"alt":false,"shift":true}'],
        ["set-shortcut", "select-tab-3", ""],
      ]);
    });
    await page.close();
  });

  it("opens the review of a chosen extension file and answers it with its token", async () => {
    const review = {
      detail: "This extension will be able to:\n\n• tabs",
      title: "Install Notes?",
      token: "0123456789abcdef01234567",
    };
    const page = await browserWindow({ Command: JSON.stringify(review) });
    await page.keyboard.press("Control+Comma");
    await page.locator(".settings-nav-item", { hasText: "Extensions" }).click();
    await page.getByRole("button", { name: "Install from a file…" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Install Notes?" });
    await dialog.waitFor();
    assert.equal(await dialog.locator(".review-detail").textContent(), review.detail);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.deepEqual((await commands(page)).slice(-2), [
      ["extension-choose-file", "", ""],
      ["extension-cancel", "", review.token],
    ]);
    assert.ok(await page.getByRole("dialog", { name: "Pembrel settings" }).isVisible());
    await page.close();
  });

  it("loads the page source and filters it keeping line numbers", async () => {
    const source =
      "<!doctype html>\n<html>\n<head><title>Docs</title></head>\n\n<body>\n<h1>Docs</h1>\n</body>\n</html>";
    const page = await browserWindow({ Command: source });
    await page.keyboard.press("Control+KeyI");
    const dialog = page.getByRole("dialog", { name: "Source Code" });
    await dialog.locator(".source-lines").waitFor();
    assert.deepEqual((await commands(page)).at(-1), ["source", "", ""]);
    assert.equal(await dialog.locator(".source-numbers").textContent(), "1\n2\n3\n4\n5\n6\n7\n8");
    await dialog.getByLabel("Filter source lines").fill("DOCS");
    assert.equal(await dialog.locator(".source-numbers").textContent(), "3\n6");
    assert.equal(
      await dialog.locator(".source-lines").textContent(),
      "<head><title>Docs</title></head>\n<h1>Docs</h1>",
    );
    await page.close();
  });
});
