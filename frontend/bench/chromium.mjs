// The front end's own work on a large state, in Chromium (Debian's, as the browser scenarios
// use): how long a published state takes from arriving to being on screen, whole and as what
// changed, and how long a keystroke in the address panel takes. Prints its figures; run with
// `npm run bench:chromium` (builds frontend/dist first unless PEMBREL_FRONTEND_DIST is set).
import { spawnSync } from "node:child_process";
import { defaultShortcuts } from "../tests/e2e/fixtures.mjs";
import { launchBrowser, serveDist } from "../tests/e2e/harness.mjs";
import { largeState, largeTab, largeVisit } from "./largeState.mjs";

const ROUNDS = 30;

if (!process.env.PEMBREL_FRONTEND_DIST) {
  const built = spawnSync("npx", ["vite", "build", "--logLevel", "warn"], { stdio: "inherit" });
  if (built.status !== 0) process.exit(built.status ?? 1);
}

/** Runs in the page before its scripts: a shell that answers Snapshot with the given state. */
function installShell(state) {
  window.webkit = {
    messageHandlers: {
      pembrel: {
        postMessage(text) {
          const message = JSON.parse(text);
          if (message.type === "ready") return;
          const result = message.method === "Snapshot" ? state : message.method === "Command" ? "" : null;
          setTimeout(() => window.__pembrelHost.receive(JSON.stringify({ type: "result", id: message.id, result })), 0);
        },
      },
    },
  };
  /**
   * Measures one change from the moment it is made: until its script work is done (the event's
   * handlers and the render they queue as microtasks), until the next task, and until the frame
   * that shows it has been drawn.
   */
  const measure = (change) => {
    const start = performance.now();
    change();
    return Promise.resolve()
      .then(() => undefined)
      .then(() => {
        const script = performance.now() - start;
        return new Promise((done) =>
          setTimeout(() => {
            const work = performance.now() - start;
            requestAnimationFrame(() => setTimeout(() => done({ script, work, frame: performance.now() - start }), 0));
          }, 0),
        );
      });
  };
  /** Delivers an event as the shell does, as JSON text. */
  window.__deliver = (name, data) => {
    const text = JSON.stringify({ type: "event", name, data });
    return measure(() => window.__pembrelHost.receive(text));
  };
  /** Types one more letter into the focused field. */
  window.__type = (letter) => {
    const field = document.activeElement;
    return measure(() => {
      field.value += letter;
      field.dispatchEvent(new InputEvent("input", { bubbles: true, data: letter, inputType: "insertText" }));
    });
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function summary(name, samples) {
  const f = (n) => n.toFixed(2).padStart(7);
  const column = (key) => {
    const values = samples.map((s) => s[key]);
    return `median ${f(median(values))} max ${f(Math.max(...values))}`;
  };
  console.log(
    `${name.padEnd(46)} script ${column("script")}   task ${column("work")}   on screen ${column("frame")}  (ms)`,
  );
}

const state = { ...largeState(), shortcuts: defaultShortcuts };
const server = await serveDist();
const { browser, close } = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript(installShell, state);
  await page.goto(server.url);
  await page.waitForSelector(".app.sidebar-layout [role='tab']");
  console.log(
    `state: ${state.tabs.length} tabs, ${state.history.length} visits, ${state.saved.length} saved links, ${JSON.stringify(state).length} bytes of JSON`,
  );

  // The old channel: the whole state after every change.
  const whole = [];
  for (let i = 0; i < ROUNDS; i++) {
    const next = { ...state, activeId: state.tabs[i % 10].id };
    whole.push(await page.evaluate(([data]) => window.__deliver("browser:state", data), [next]));
  }
  summary("whole state after every change", whole);

  // The channel now: the whole state once, then what changed (a page visit: its tab and a visit).
  await page.evaluate(([data]) => window.__deliver("browser:state", { publication: 1, state: data }), [state]);
  const changed = [];
  for (let i = 0; i < ROUNDS; i++) {
    const tab = { ...largeTab(i % 10), title: `Visited page ${i}`, unloaded: false };
    const message = {
      publication: i + 2,
      base: i + 1,
      set: { activeId: tab.id },
      splice: { tabs: [[i % 10, 1, [tab]]], history: [[0, 0, [{ ...largeVisit(20_000 + i), title: tab.title }]]] },
    };
    changed.push(await page.evaluate(([data]) => window.__deliver("browser:state", data), [message]));
  }
  summary("what changed: a page visit (tab and history)", changed);

  // Address panel: a word typed letter by letter, over the whole history and the saved links.
  await page.keyboard.press("Control+KeyL");
  await page.waitForSelector("input:focus");
  const typed = [];
  for (const word of ["story-999", "read", "no such page"]) {
    for (const letter of word) typed.push(await page.evaluate((l) => window.__type(l), letter));
    await page.evaluate(() => {
      document.activeElement.value = "";
      document.activeElement.dispatchEvent(new InputEvent("input", { bubbles: true }));
    });
  }
  summary("address panel, one keystroke", typed);
} finally {
  await close();
  await server.close();
}
