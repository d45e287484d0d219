// A keyboard-only walk through the browser window: every step is a key press, the focus is
// always somewhere a person can see it, and while an overlay is open it never slips behind it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browsingState } from "./fixtures.mjs";
import { chromiumSession } from "./harness.mjs";

const session = chromiumSession();

/**
 * Where the focus is and whether it shows: an outline or focus shadow on the element or a close
 * ancestor, a highlighted menu item, a text field's caret, or the open dialog box itself. Also
 * whether an overlay is open and whether the focus is inside it.
 */
function readFocus() {
  const element = document.activeElement;
  const overlay = [...document.querySelectorAll(".context-menu, .dialog, .address-panel")].at(-1) ?? null;
  const described =
    element && element !== document.body
      ? `${element.tagName.toLowerCase()}${element.getAttribute("role") ? `[role=${element.getAttribute("role")}]` : ""} "${(element.getAttribute("aria-label") ?? element.textContent ?? "").trim().slice(0, 40)}"`
      : "nothing";
  const ring = getComputedStyle(document.documentElement).getPropertyValue("--focus-ring").trim();
  const shows = (node) => {
    const style = getComputedStyle(node);
    if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) return true;
    return style.boxShadow !== "none" && node.matches(":focus-within") && /0px 0px 0px 2px/.test(style.boxShadow);
  };
  let visible = false;
  if (element && element !== document.body) {
    const textField = element.matches("input:not([type='range']):not([type='checkbox']), textarea");
    const menuItem =
      element.matches("[role^='menuitem']") && getComputedStyle(element).backgroundColor !== "rgba(0, 0, 0, 0)";
    const dialogBox = element.matches("[role='dialog'], [role='alertdialog']");
    let node = element;
    for (let depth = 0; node && depth < 3 && !visible; depth += 1, node = node.parentElement) visible = shows(node);
    visible ||= textField || menuItem || dialogBox;
  }
  return {
    described,
    visible,
    ring,
    overlay: overlay !== null,
    insideOverlay: overlay ? overlay.contains(element) : true,
  };
}

/** Checks the focus after a step; `fromPage` allows it to rest on the page, where it started. */
async function checkFocus(page, step, { fromPage = false } = {}) {
  const focus = await page.evaluate(readFocus);
  if (fromPage && focus.described === "nothing") return focus;
  assert.notEqual(focus.described, "nothing", `${step}: the focus went nowhere`);
  assert.ok(focus.visible, `${step}: the focus on ${focus.described} does not show`);
  assert.ok(focus.insideOverlay, `${step}: the focus on ${focus.described} is behind the open overlay`);
  return focus;
}

/** Presses a key and checks where the focus went. */
async function press(page, key, step, options) {
  await page.keyboard.press(key);
  return checkFocus(page, `${step} (${key})`, options);
}

/**
 * Presses Tab (or Shift+Tab) until the focused element matches the selector (and starts with the
 * text, if given), checking every stop on the way.
 */
async function tabTo(page, selector, { text = "", back = false, limit = 60 } = {}) {
  // Starting from the page, the first press may pass through the document itself on its way in.
  let fromPage = await page.evaluate(() => document.activeElement === document.body);
  for (let presses = 0; presses < limit; presses += 1) {
    const focus = await press(page, back ? "Shift+Tab" : "Tab", `looking for ${selector}`, { fromPage });
    fromPage &&= focus.described === "nothing";
    const found = await page.evaluate(
      ([wanted, start]) =>
        (document.activeElement?.matches(wanted) && document.activeElement.textContent.trim().startsWith(start)) ??
        false,
      [selector, text],
    );
    if (found) return;
  }
  assert.fail(`Tab never reached ${selector} ${text}`);
}

const focused = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");

describe("keyboard only", () => {
  it("opens a tab, types an address, switches tabs, uses a menu, changes a setting and records a shortcut", () =>
    session.withPreview({ state: browsingState(), width: 1200, height: 760 }, async (page) => {
      // A new tab opens its address panel with the field focused.
      await press(page, "Control+KeyT", "new tab");
      const field = page.getByRole("combobox", { name: "Search or enter address" });
      assert.ok(await field.evaluate((element) => element === document.activeElement));
      await page.keyboard.type("lisbon");
      // The results follow the arrows while the field keeps the focus.
      await press(page, "ArrowDown", "first result");
      const chosen = await field.getAttribute("aria-activedescendant");
      assert.ok(chosen, "the field names the chosen result");
      assert.equal(await page.locator(`[id='${chosen}']`).getAttribute("aria-selected"), "true");
      assert.match(await page.locator(`[id='${chosen}']`).textContent(), /Lisbon weather/);
      assert.ok(await field.evaluate((element) => element === document.activeElement));
      await press(page, "ArrowUp", "back to the typed text");
      await page.keyboard.press("Control+KeyA");
      await page.keyboard.type("example.net");
      await page.keyboard.press("Enter");
      await page.locator(".address-panel").waitFor({ state: "detached" });
      await page.locator(".tab-main[aria-current='page']", { hasText: "example.net" }).waitFor();

      // The page has the keyboard now. Switch tabs with a shortcut, then from the tab list with the arrows.
      await page.keyboard.press("Control+Digit4");
      await page.locator(".tab-main[aria-current='page']", { hasText: "Hacker News" }).waitFor();
      await tabTo(page, ".tab-main[aria-current='page']");
      await press(page, "ArrowDown", "next tab");
      assert.match(await focused(page), /^Wikipedia/);
      await press(page, "Enter", "choose it");
      await page.locator(".tab-main[aria-current='page']", { hasText: "Wikipedia" }).waitFor();
      await checkFocus(page, "after choosing a tab");

      // The tab's menu opens from the keyboard, walks with the arrows and gives the focus back.
      await press(page, "Shift+F10", "tab menu");
      await page.getByRole("menu").waitFor();
      await press(page, "ArrowDown", "first menu item");
      assert.equal(await focused(page), "Reload");
      await press(page, "End", "last menu item");
      assert.equal(await focused(page), "Close Tabs Below");
      await press(page, "Home", "first menu item again");
      assert.equal(await focused(page), "Reload");
      await page.keyboard.press("Escape");
      await page.getByRole("menu").waitFor({ state: "detached" });
      await checkFocus(page, "menu closed");
      assert.match(await focused(page), /^Wikipedia/);

      // Settings: flip a switch, then record a shortcut on the shortcuts page.
      await press(page, "Control+Comma", "settings");
      const dialog = page.getByRole("dialog", { name: "Pembrel settings" });
      await dialog.waitFor();
      await tabTo(page, "[role='switch']");
      const before = await page.evaluate(() => document.activeElement.getAttribute("aria-checked"));
      await press(page, "Space", "flip the switch");
      await page.waitForFunction((was) => document.activeElement?.getAttribute("aria-checked") !== was, before);
      await tabTo(page, ".settings-nav-item", { text: "Shortcuts", back: true });
      await press(page, "Enter", "shortcuts page");
      await dialog.locator(".page-shortcuts").waitFor();
      await tabTo(page, ".key-recorder");
      const recorder = await page.evaluate(() => document.activeElement.getAttribute("aria-label").split(":")[0]);
      await press(page, "Enter", "start recording");
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-pressed") === "true");
      await press(page, "Control+Shift+KeyY", "record");
      const row = dialog.getByRole("button", { name: `${recorder}: Ctrl Shift Y` });
      await row.waitFor();
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      // A closed dialog gives the focus back a frame after it has gone: wait for it to land (or
      // not, which the check then reports) rather than look in between.
      await page
        .waitForFunction(() => document.activeElement && document.activeElement !== document.body, null, {
          timeout: 5000,
        })
        .catch(() => {});
      await checkFocus(page, "settings closed");
    }));
});
