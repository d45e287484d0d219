// A stand-in desktop shell behind the WebKit message channel, for the browser window and the
// secondary windows: it answers bound methods from a table, keeps chosen calls waiting until the
// test answers them, resizes the page's viewport like the real window, and records every message.

/** Runs in the page before its scripts. */
function installFakeShell({ state, answers }) {
  window.__sent = [];
  window.__waiting = {};
  const deliver = (message) => window.__pembrelHost.receive(JSON.stringify(message));
  const answer = (id, outcome) =>
    setTimeout(
      () =>
        deliver(
          outcome && "error" in outcome
            ? { type: "error", id, error: outcome.error }
            : { type: "result", id, result: outcome?.result ?? null },
        ),
      0,
    );
  window.webkit = {
    messageHandlers: {
      pembrel: {
        postMessage(text) {
          const message = JSON.parse(text);
          window.__sent.push(message);
          if (message.type === "ready") return;
          if (message.type === "window") {
            if (message.op === "setSize") void window.__resizeWindow(...message.args);
            if (message.op === "close") window.__closed = true;
            answer(message.id, { result: null });
            return;
          }
          if (message.method === "Snapshot") return answer(message.id, { result: state });
          const planned = answers[message.method];
          if (planned === "wait") {
            window.__waiting[message.method] = message.id;
            return;
          }
          answer(message.id, planned ?? { result: message.method === "Command" ? "" : null });
        },
      },
    },
  };
  window.__push = (name, data) => deliver({ type: "event", name, data });
  /** Answers a call that was kept waiting. */
  window.__answer = (method, outcome) => answer(window.__waiting[method], outcome);
}

/**
 * Opens a page in desktop mode. `answers` maps a method to {result} or {error}, or to "wait" to
 * keep its call open until `window.__answer(method, outcome)`.
 */
export async function openFakeShellWindow(browser, url, { state, answers = {}, width, height, colorScheme = "light" }) {
  const page = await browser.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ colorScheme });
  await page.exposeFunction("__resizeWindow", (w, h) => page.setViewportSize({ width: w, height: h }));
  const table = Object.fromEntries(
    Object.entries(answers).map(([method, outcome]) => [
      method,
      outcome === "wait" || "error" in Object(outcome) || "result" in Object(outcome) ? outcome : { result: outcome },
    ]),
  );
  await page.addInitScript(installFakeShell, { state, answers: table });
  await page.goto(url);
  return page;
}

export const sent = (page) => page.evaluate(() => window.__sent);

/** The calls of one bound method, in order. */
export async function callsOf(page, method) {
  return (await sent(page)).filter((message) => message.method === method);
}

/** The window operations the page asked for, in order. */
export async function windowOps(page) {
  return (await sent(page)).filter((message) => message.type === "window").map(({ op, args }) => ({ op, args }));
}
