#include "browser/gtk/volume_script.h"

#include <charconv>
#include <cmath>

namespace pembrel::browser::gtk {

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

void addDocumentScript(WebKitWebView* view, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

void installVolumeScript(WebKitWebView* view) {
  constexpr char kInstalled[] = "pembrel-volume-script";
  GObject* content = G_OBJECT(webkit_web_view_get_user_content_manager(view));
  if (g_object_get_data(content, kInstalled) == nullptr) {
    addDocumentScript(view, kVolumeScript);
    g_object_set_data(content, kInstalled, GINT_TO_POINTER(1));
  }
}

std::string setVolumeCall(double volume) {
  std::string number;
  if (std::isnan(volume)) {
    number = "NaN";
  } else if (std::isinf(volume)) {
    number = volume > 0 ? "Infinity" : "-Infinity";
  } else {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, volume);
    number.assign(buffer, written.ptr);
  }
  return "window.__pembrelSetVolume && window.__pembrelSetVolume(" + number + ")";
}

}  // namespace pembrel::browser::gtk
