// The system's wishes: less motion, more contrast, and a zoomed-in window that still shows
// every word.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browsingState, dialogState } from "./fixtures.mjs";
import { chromiumSession } from "./harness.mjs";

const session = chromiumSession();

const withPage = (options, body) => session.withPreview({ width: 1200, height: 760, ...options }, body);

/** Elements that move: animations or transitions longer than a blink, with their durations. */
function movingElements() {
  const seconds = (text) =>
    Math.max(
      ...text.split(",").map((part) => (part.trim().endsWith("ms") ? parseFloat(part) / 1000 : parseFloat(part))),
    );
  return [...document.querySelectorAll("*")]
    .map((element) => ({ element, style: getComputedStyle(element) }))
    .filter(
      ({ style }) =>
        (style.animationName !== "none" && seconds(style.animationDuration) > 0.001) ||
        (style.transitionProperty !== "none" && seconds(style.transitionDuration) > 0.001),
    )
    .map(
      ({ element, style }) =>
        `${element.className || element.tagName} ${style.animationName} ${style.animationDuration} ${style.transitionDuration}`,
    );
}

/** Shows the toast (an animated bar) and the settings page with its switches (transitions). */
async function showMovingParts(page) {
  await page.keyboard.press("Control+KeyN");
  await page.locator(".toast").waitFor();
  await page.keyboard.press("Control+Comma");
  await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor();
}

/** The contrast ratio of two CSS colours, the first drawn over the second. */
function contrastOf([foreground, background]) {
  const channels = (colour) => colour.match(/[\d.]+/g).map(Number);
  const [br, bg, bb] = channels(background);
  const [fr, fg, fb, alpha = 1] = channels(foreground);
  const mixed = [fr * alpha + br * (1 - alpha), fg * alpha + bg * (1 - alpha), fb * alpha + bb * (1 - alpha)];
  const luminance = (rgb) =>
    rgb
      .map((value) => value / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
      .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const [light, dark] = [luminance(mixed), luminance([br, bg, bb])].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

/** The grey detail text and the line colour of a settings card, over the card's colour. */
async function settingsColours(page) {
  return page.evaluate(() => {
    const card = getComputedStyle(document.querySelector(".settings-card"));
    const detail = getComputedStyle(document.querySelector(".settings-row-detail"));
    const surface = getComputedStyle(document.querySelector(".dialog")).backgroundColor;
    return { detail: [detail.color, surface], line: [card.borderTopColor, surface] };
  });
}

/**
 * Text a person cannot read because a box cuts it off: an element's own text reaching past an
 * ancestor that hides its overflow (before any scrolling ancestor, which can bring it into view).
 * Text shortened with an ellipsis on purpose is left out.
 */
function clippedText() {
  const found = [];
  for (const element of document.querySelectorAll("body *")) {
    const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
    const style = getComputedStyle(element);
    if (
      !ownText ||
      style.visibility === "hidden" ||
      style.textOverflow === "ellipsis" ||
      element.closest("[aria-hidden='true']")
    )
      continue;
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    for (let outer = element.parentElement; outer; outer = outer.parentElement) {
      const outerStyle = getComputedStyle(outer);
      if (/auto|scroll/.test(outerStyle.overflowX + outerStyle.overflowY)) break;
      const edge = outer.getBoundingClientRect();
      const cutX = /hidden|clip/.test(outerStyle.overflowX) && (box.left < edge.left - 1 || box.right > edge.right + 1);
      const cutY = /hidden|clip/.test(outerStyle.overflowY) && (box.top < edge.top - 1 || box.bottom > edge.bottom + 1);
      if (cutX || cutY) {
        found.push(`${element.className || element.tagName}: "${element.textContent.trim().slice(0, 30)}"`);
        break;
      }
    }
  }
  return found;
}

describe("system preferences", () => {
  it("turns animations and transitions off for reduced motion, and only then", async () => {
    await withPage({ state: dialogState() }, async (page) => {
      await showMovingParts(page);
      assert.notDeepEqual(
        await page.evaluate(movingElements),
        [],
        "without the wish the toast rises and the switches slide",
      );
    });
    await withPage({ state: dialogState() }, async (page) => {
      await page.emulateMedia({ reducedMotion: "reduce" });
      await showMovingParts(page);
      assert.deepEqual(await page.evaluate(movingElements), []);
    });
  });

  for (const theme of ["light", "dark"]) {
    it(`strengthens grey text and lines for more contrast, ${theme}`, () =>
      withPage({ state: dialogState({ theme }), colorScheme: theme }, async (page) => {
        await page.keyboard.press("Control+Comma");
        await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor();
        const usual = await settingsColours(page);
        await page.emulateMedia({ colorScheme: theme, contrast: "more" });
        const more = await settingsColours(page);
        assert.ok(contrastOf(usual.detail) >= 4.5, `grey text ${contrastOf(usual.detail)}`);
        assert.ok(contrastOf(more.detail) >= 7, `grey text with more contrast ${contrastOf(more.detail)}`);
        assert.ok(contrastOf(more.line) >= 3, `lines with more contrast ${contrastOf(more.line)}`);
        assert.ok(contrastOf(more.line) > contrastOf(usual.line));
      }));
  }

  // A 1200 by 760 window zoomed to 200% lays out in 600 by 380 page pixels.
  const zoomed = [
    ["sidebar layout", browsingState(), async () => {}],
    ["top layout", browsingState({ tabLayout: "top" }), async () => {}],
    [
      "address panel",
      browsingState(),
      async (page) => {
        await page.keyboard.press("Control+KeyL");
        await page.keyboard.type("e");
      },
    ],
    [
      "settings",
      dialogState(),
      async (page) => {
        await page.keyboard.press("Control+Comma");
        await page.getByRole("dialog", { name: "Pembrel settings" }).waitFor();
      },
    ],
    [
      "shortcuts",
      dialogState(),
      async (page) => {
        await page.keyboard.press("Control+Comma");
        await page.locator(".settings-nav-item", { hasText: "Shortcuts" }).click();
        await page.locator(".key-recorder").first().waitFor();
      },
    ],
    [
      "history",
      dialogState(),
      async (page) => {
        await page.keyboard.press("Control+KeyH");
        await page.getByRole("dialog", { name: "History" }).waitFor();
      },
    ],
  ];
  for (const [view, state, prepare] of zoomed) {
    it(`cuts no text off at 200% zoom: ${view}`, () =>
      withPage({ state, width: 600, height: 380 }, async (page) => {
        await prepare(page);
        assert.deepEqual(await page.evaluate(clippedText), []);
      }));
  }
});
