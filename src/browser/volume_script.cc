/*
 * Scales the media volume of pages through an injected script and builds the call that sets its
 * level. The script replaces the volume accessor and play() on HTMLMediaElement's prototype, and
 * apply() writes the page's own volume times the level through the saved native setter. A new
 * level is applied again to the elements in the document and to remembered ones outside it. It
 * then goes to the child frames by postMessage, and each of them repeats the same steps for its
 * own children.
 */
#include "browser/volume_script.h"

#include <cmath>

#include "base/strings.h"

namespace pembrel::browser {

// `own` keeps the volume the page set and the element holds the real one: at level 0.5 a page that
// sets 0.8 plays at 0.4 and reads back 0.8. The setter tries the native setter first, so an
// out-of-range value throws before `own` changes. The guard at the top matters because a second
// run would take the replaced accessor for the native one and scale twice. WeakRef lets the script
// reach detached elements without keeping them alive. A level that is not a number counts as 0;
// others are clamped to 0 to 1.
const char kVolumeScript[] = R"js((() => {
  if (window.__pembrelSetVolume) return;
  const proto = HTMLMediaElement.prototype;
  const native = Object.getOwnPropertyDescriptor(proto, 'volume');
  const own = new WeakMap();
  const seen = new WeakSet();
  const remembered = new Set();
  let level = 1;
  const apply = (element) => {
    if (!seen.has(element)) {
      seen.add(element);
      remembered.add(new WeakRef(element));
    }
    if (!own.has(element)) own.set(element, native.get.call(element));
    native.set.call(element, own.get(element) * level);
  };
  Object.defineProperty(proto, 'volume', {
    configurable: true,
    enumerable: true,
    get() { return own.has(this) ? own.get(this) : native.get.call(this); },
    set(value) {
      native.set.call(this, value);
      own.set(this, native.get.call(this));
      apply(this);
    },
  });
  const play = proto.play;
  proto.play = function (...args) {
    apply(this);
    return play.apply(this, args);
  };
  document.addEventListener('playing', (event) => {
    if (event.target instanceof HTMLMediaElement) apply(event.target);
  }, true);
  window.__pembrelSetVolume = (value) => {
    const number = Number(value);
    level = Number.isNaN(number) ? 0 : Math.min(1, Math.max(0, number));
    document.querySelectorAll('audio, video').forEach(apply);
    for (const reference of remembered) {
      const element = reference.deref();
      if (element) apply(element); else remembered.delete(reference);
    }
    for (let i = 0; i < window.frames.length; i++) {
      try { window.frames[i].postMessage({pembrelVolume: level}, '*'); } catch (error) {}
    }
  };
  window.addEventListener('message', (event) => {
    if (event.source === window.parent && event.source !== window && event.data &&
        typeof event.data.pembrelVolume === 'number') {
      window.__pembrelSetVolume(event.data.pembrelVolume);
    }
  });
})();)js";

std::string setVolumeCall(double volume) {
  // Script text: JavaScript spells the infinities out; every other number reads back as written.
  std::string number;
  // The infinities are still usable levels: the script clamps Infinity to 1 and -Infinity to 0.
  if (std::isinf(volume)) {
    number = volume > 0 ? "Infinity" : "-Infinity";
  } else {
    number = formatNumber(volume);
  }
  // The && makes the call do nothing in a document where the script has not defined the function;
  // a plain call would throw there.
  return "window.__pembrelSetVolume && window.__pembrelSetVolume(" + number + ")";
}

}  // namespace pembrel::browser
