/*
 * Holds the script that swaps the store's install buttons for the browser's own. DOM changes,
 * history moves, resizes and update() all go through schedule(), which folds a burst of triggers
 * into one reconcile() 60 ms later. That pass drops buttons of a previous item, hides promotions,
 * places an own button after each visible button whose name contains "chrome", and renders label,
 * state and colour. `controls` remembers each hidden store button with its inline display value
 * and priority, so restore() can put it back. Rendering writes only differences, because a write
 * to watched content wakes the mutation observer and would schedule pass after pass.
 */
#include "browser/store_page_script.h"

#include <string_view>

#include "base/web_store_hosts.h"
#include "browser/store_sentinel.h"

namespace pembrel::browser {

// The store's markup names ("o2G9me", "oGfC5c", "xX710b", "/productlogos/chrome/") are those of
// its current pages; when the store changes them the script finds nothing and changes nothing,
// and the front end's own button stands in.
constexpr char kStorePageScript[] = R"JS((() => {
  "use strict";
  if (location.protocol !== "https:" || location.hostname !== "chromewebstore.google.com" ||
      location.port !== "" || window.top !== window || window.__pembrelStore) {
    return;
  }
  const SENTINEL = "https://pembrel-store.invalid/add/";
  const OWN = "data-pembrel-store-install";
  const DETAIL = /^\/detail\/(?:[^/]+\/)?([a-p]{32})\/?$/;
  const CHROME_PATH = /^(?:\/intl\/[^/]+)?\/chrome(?:\/.*)?$/;
  const WATCHED = ["class", "hidden", "disabled", "aria-disabled", "aria-hidden", "role", "src",
                   "href", "jscontroller", "jsname", "data-theme", "data-color-mode",
                   "data-color-scheme", "theme"];
  const labels = { add: "Add to Pembrel", added: "Added to Pembrel", installing: "Installing\u2026" };
  let state = { installed: [], busy: [], blocked: false, labels };
  const controls = new Map();  // own button -> { store, display, priority }
  let active = "";
  let queued = null;
  const colours = new Map();
  const darkQuery = window.matchMedia("(prefers-color-scheme: dark)");

  const pageID = () => (DETAIL.exec(location.pathname) || [])[1] || "";
  const texts = (list) => Array.isArray(list) ? list.filter((t) => typeof t === "string") : [];
  const text = (value, fallback) => typeof value === "string" ? value : fallback;

  const schedule = () => {
    if (queued === null) {
      queued = setTimeout(() => { queued = null; reconcile(); }, 60);
    }
  };

  const visible = (element) => element.isConnected && element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== "hidden" && !element.closest('[aria-hidden="true"]');

  const hide = (element) => {
    if (element.style.getPropertyValue("display") !== "none") {
      element.style.setProperty("display", "none", "important");
    }
  };

  const restore = (own) => {
    const control = controls.get(own);
    control.store.style.removeProperty("display");
    if (control.display) {
      control.store.style.setProperty("display", control.display, control.priority);
    }
    own.remove();
    controls.delete(own);
  };

  // Colours as [red, green, blue, alpha] from 0 to 1, resolved by painting them.
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const paint = canvas.getContext("2d", { willReadFrequently: true });
  const parse = (colour) => {
    if (!colours.has(colour)) {
      let rgba = null;
      if (paint) {
        paint.clearRect(0, 0, 1, 1);
        paint.fillStyle = "rgba(0, 0, 0, 0)";
        paint.fillStyle = colour;
        paint.fillRect(0, 0, 1, 1);
        const [r, g, b, a] = paint.getImageData(0, 0, 1, 1).data;
        rgba = [r / 255, g / 255, b / 255, a / 255];
      }
      colours.set(colour, rgba);
    }
    return colours.get(colour);
  };
  const over = (front, back) => {
    const alpha = front[3] + back[3] * (1 - front[3]);
    if (alpha === 0) {
      return [0, 0, 0, 0];
    }
    const channel = (i) => (front[i] * front[3] + back[i] * back[3] * (1 - front[3])) / alpha;
    return [channel(0), channel(1), channel(2), alpha];
  };
  const luminance = (c) => {
    const linear = (v) => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };
  // White or black, whichever stands out more from what is behind the button.
  const labelColour = (button) => {
    let backdrop = [0, 0, 0, 0];
    let black = [0, 0, 0, 1];
    let white = [1, 1, 1, 1];
    for (let element = button; element; element = element.parentElement) {
      const style = getComputedStyle(element);
      const background = parse(style.backgroundColor);
      if (!background) {
        return null;
      }
      [backdrop, black, white] = [backdrop, black, white].map((c) => over(c, background));
      const opacity = Number.parseFloat(style.opacity);
      if (Number.isFinite(opacity)) {
        for (const c of [backdrop, black, white]) {
          c[3] *= opacity;
        }
      }
    }
    const scheme = getComputedStyle(document.documentElement).colorScheme || "";
    const dark = scheme.includes("dark") && (!scheme.includes("light") || darkQuery.matches);
    const page = dark ? [0.07, 0.07, 0.07, 1] : [1, 1, 1, 1];
    const behind = over(backdrop, page);
    return contrast(over(white, page), behind) >= contrast(over(black, page), behind)
        ? "rgb(255, 255, 255)" : "rgb(0, 0, 0)";
  };

  // Writes only what changed, so that rendering does not wake the observer again.
  const setProperty = (button, name, value) => {
    if (button.style.getPropertyValue(name) !== value ||
        button.style.getPropertyPriority(name) !== "important") {
      button.style.setProperty(name, value, "important");
    }
  };
  const setAttribute = (button, name, value) => {
    if (button.getAttribute(name) !== value) {
      button.setAttribute(name, value);
    }
  };
  const render = (button) => {
    const installed = active !== "" && state.installed.includes(active);
    const busy = active !== "" && state.busy.includes(active);
    const label = installed ? state.labels.added : busy ? state.labels.installing : state.labels.add;
    if (button.textContent !== label) {
      button.textContent = label;
    }
    setAttribute(button, "aria-label", label);
    const disabled = active === "" || installed || state.blocked;
    if (button.disabled !== disabled) {
      button.disabled = disabled;
    }
    setAttribute(button, "aria-disabled", String(disabled));
    const colour = labelColour(button);
    if (colour) {
      setProperty(button, "color", colour);
      setProperty(button, "-webkit-text-fill-color", colour);
    }
  };

  const isChromeLink = (href) => {
    try {
      const url = new URL(href);
      return url.protocol === "https:" && url.port === "" &&
          (url.hostname === "google.com" || url.hostname === "www.google.com") &&
          CHROME_PATH.test(url.pathname);
    } catch {
      return false;
    }
  };
  const hidePromotions = () => {
    for (const dialog of document.querySelectorAll('[role="dialog"]')) {
      if (dialog.querySelector('img[src*="/productlogos/chrome/"]') &&
          Array.from(dialog.querySelectorAll("a[href]")).some((a) => isChromeLink(a.href))) {
        hide(dialog);
      }
    }
    for (const banner of document.querySelectorAll('[jscontroller="o2G9me"]')) {
      if (banner.querySelector('.xX710b button[jsname="oGfC5c"]') && !banner.querySelector("h1") &&
          !banner.querySelector("[" + OWN + "]")) {
        hide(banner);
      }
    }
  };

  const replaced = () => new Set(Array.from(controls.values(), (control) => control.store));
  const reconcile = () => {
    const id = pageID();
    if (id !== active) {
      for (const own of Array.from(controls.keys())) {
        restore(own);
      }
      active = id;
    }
    for (const [own, control] of Array.from(controls)) {
      if (!own.isConnected || !control.store.isConnected) {
        restore(own);
      }
    }
    hidePromotions();
    if (active !== "") {
      const taken = replaced();
      for (const store of document.querySelectorAll("button")) {
        if (taken.has(store) || store.hasAttribute(OWN) || !visible(store)) {
          continue;
        }
        const name = store.textContent.trim() || store.getAttribute("aria-label") || "";
        if (!name.toLowerCase().includes("chrome")) {
          continue;
        }
        const own = document.createElement("button");
        own.type = "button";
        own.className = store.className;
        own.style.cssText = store.style.cssText;
        own.style.cursor = "pointer";
        own.style.setProperty("font-size", "16px", "important");
        own.style.setProperty("font-weight", "500", "important");
        own.setAttribute(OWN, "");
        controls.set(own, {
          store,
          display: store.style.getPropertyValue("display"),
          priority: store.style.getPropertyPriority("display"),
        });
        hide(store);
        store.after(own);
      }
    }
    for (const own of controls.keys()) {
      render(own);
    }
  };

  // The page never sees a click on our buttons; only a person's click asks for the install.
  window.addEventListener("click", (event) => {
    const own = event.target instanceof Element ? event.target.closest("[" + OWN + "]") : null;
    if (!own || !controls.has(own)) {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    const activated = !navigator.userActivation || navigator.userActivation.isActive;
    if (event.isTrusted && activated && !own.disabled && visible(own) && active !== "") {
      location.assign(SENTINEL + active);
    }
  }, true);
  window.addEventListener("popstate", schedule);
  window.addEventListener("resize", schedule);
  window.addEventListener("load", schedule, true);
  window.addEventListener("transitionend", schedule, true);
  darkQuery.addEventListener("change", () => { colours.clear(); schedule(); });
  new MutationObserver(schedule).observe(document, {
    childList: true, subtree: true, characterData: true, attributes: true,
    attributeFilter: WATCHED,
  });
  // The store moves between items without loading a page.
  setInterval(() => { if (pageID() !== active) schedule(); }, 350);

  Object.defineProperty(window, "__pembrelStore", {
    value: Object.freeze({
      update(next) {
        const given = next && typeof next === "object" ? next : {};
        const named = given.labels && typeof given.labels === "object" ? given.labels : {};
        state = {
          installed: texts(given.installed),
          busy: texts(given.busy),
          blocked: given.blocked === true,
          labels: {
            add: text(named.add, labels.add),
            added: text(named.added, labels.added),
            installing: text(named.installing, labels.installing),
          },
        };
        schedule();
      },
      placed() {
        return Array.from(controls.keys()).some(visible);
      },
    }),
  });
  schedule();
})();
)JS";

// The script spells out the hosts it must agree with.
static_assert(std::string_view(kStorePageScript).find(kStoreSentinelPrefix) !=
              std::string_view::npos);
// The script's first check compares location.hostname with this host and returns on a mismatch, so
// a constant changed here alone would leave the script idle on the new host. With these asserts
// such a change stops the build instead. They prove only that the text occurs somewhere in the
// script, not that each use of it agrees.
static_assert(std::string_view(kStorePageScript).find(kStoreHost) != std::string_view::npos);

}  // namespace pembrel::browser
