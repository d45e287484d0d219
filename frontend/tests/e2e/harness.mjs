// Serves the built front end on 127.0.0.1 and drives it in Debian's Chromium.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
/** The built front end to serve: the build tree's when a CMake build runs the tests. */
const dist = resolve(process.env.PEMBREL_FRONTEND_DIST || join(root, "dist"));
export const artefacts = join(root, "test-results");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

/** A static server for dist/ on a free loopback port. */
export async function serveDist() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "pembrel-e2e-"));
  // A persistent context is how Playwright takes a fresh profile folder of our own.
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    viewport: null,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** What shows once the browser window has drawn the given state: its layout, and its tabs. */
function loadedSelector(state) {
  const settings = state.settings ?? {};
  if (state.packaged || settings.sidebarVisible === false) return ".app.hidden-layout";
  const layout = settings.tabLayout === "top" ? ".app.top-layout" : ".app.sidebar-layout";
  return state.tabs?.length ? `${layout} .tab[data-tab-id]` : layout;
}

/** A page of the preview with the given saved state (or none) and colour scheme. */
export async function openPreview(
  browser,
  url,
  { state, colorScheme = "light", width = 1100, height = 700, ready = ".browser-viewport" } = {},
) {
  const page = await browser.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ colorScheme });
  await page.addInitScript(
    (saved) => {
      if (saved === null) {
        if (!sessionStorage.getItem("seeded")) localStorage.clear();
        sessionStorage.setItem("seeded", "1");
      } else {
        if (!sessionStorage.getItem("seeded")) {
          localStorage.setItem("pembrel-preview-v1", saved);
          sessionStorage.setItem("seeded", "1");
        }
      }
    },
    state ? JSON.stringify(state) : null,
  );
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector(ready);
  // The browser window draws before its state arrives; keys pressed earlier find no shortcuts.
  if (ready === ".browser-viewport" && state) await page.waitForSelector(loadedSelector(state));
  return { page, errors };
}

/**
 * Runs `check` until it passes, and answers what it returned: for what the page does a moment
 * after an input, without guessing how long that moment is. After `timeout` ms the last failure
 * is thrown.
 */
export async function eventually(check, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resume) => setTimeout(resume, 25));
    }
  }
}

/**
 * Waits until the page has drawn what it last changed: its fonts loaded, two frames drawn (a
 * transition starts on the frame after its change) and every animation that ends has ended.
 */
export async function settled(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
    const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending.map((animation) => animation.finished.catch(() => {})));
  });
}

export function screenshotPath(name) {
  mkdirSync(artefacts, { recursive: true });
  return join(artefacts, name);
}

/**
 * The server and Chromium that one file's scenarios share: started before the first scenario and
 * closed after the last. Call it at the top level of a test file.
 */
export function chromiumSession() {
  let server;
  let launched;
  before(async () => {
    server = await serveDist();
    launched = await launchBrowser();
  });
  after(async () => {
    await launched?.close();
    await server?.close();
  });
  return {
    get url() {
      return server.url;
    },
    get browser() {
      return launched.browser;
    },
    /** Runs a scenario on a new preview page (options of `openPreview`), then checks that the page threw nothing. */
    async withPreview(options, body) {
      const { page, errors } = await openPreview(launched.browser, server.url, options);
      try {
        await body(page);
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    },
  };
}
