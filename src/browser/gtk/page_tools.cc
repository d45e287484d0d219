// Per-tab page tools: search, zoom, sound, source, clearing data, printing, developer tools and
// scripts.
#include <cmath>
#include <memory>

#include "base/json.h"
#include "base/url.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

namespace {

// A script's answer: its result as JSON text, or why it failed.
using ScriptDone = std::function<void(Result<std::string>)>;

void scriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  if (error || !value) {
    (*done)(Error(std::string("script failed: ") + (error ? error->message : "no result")));
    return;
  }
  GCharPtr json(jsc_value_to_json(value.get(), 0));
  // undefined has no JSON form; callers see it as null.
  (*done)(std::string(json ? json.get() : "null"));
}

void runScript(WebKitWebView* view, const std::string& script, ScriptDone done) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, scriptFinished,
                                      new ScriptDone(std::move(done)));
}

}  // namespace

Status WebKitHost::Find(const std::string& id, const std::string& query, bool backward) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  // Not case-sensitive, wrapping around, whole page, no dialog.
  const std::string script = "window.find(" + dumpJson(Json(query)) + ",false," +
                             (backward ? "true" : "false") + ",true,false,false,false)";
  runScript(tab.value()->view.get(), script, [ref = weakRef(*tab.value())](Result<std::string> r) {
    if (WebKitHost* host = ref.host()) {
      Event event = tabEvent("find-result", ref.id);
      if (r) {
        event.Text = r.value();
      } else {
        event.Error = r.error().message();
      }
      host->emit(event);
    }
  });
  return {};
}

Status WebKitHost::SetZoom(const std::string& id, double factor) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  if (!std::isfinite(factor) || factor < 0.25 || factor > 5) {
    return Error("zoom must be between 25% and 500%");
  }
  webkit_web_view_set_zoom_level(tab.value()->view.get(), factor);
  return {};
}

Status WebKitHost::SetVolume(const std::string& id, double, bool) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  return Error("Page volume is not supported by this engine yet");
}

Status WebKitHost::SetMuted(const std::string& id, bool muted) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  webkit_web_view_set_is_muted(tab.value()->view.get(), muted);
  tab.value()->muted = muted;
  return {};
}

Status WebKitHost::Source(const std::string& id) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  runScript(tab.value()->view.get(), "document.documentElement.outerHTML",
            [ref = weakRef(*tab.value())](Result<std::string> r) {
              WebKitHost* host = ref.host();
              if (!host) {
                return;
              }
              Event event = tabEvent("source", ref.id);
              if (!r) {
                event.Error = r.error().message();
              } else if (Result<Json> text = parseJson(r.value());
                         text && text.value().is_string()) {
                event.Text = text.value().get<std::string>();
              } else {
                event.Error = "The page did not return source text.";
              }
              host->emit(event);
            });
  return {};
}

Status WebKitHost::ViewSource(const std::string& id) {
  return Source(id);
}

Status WebKitHost::ClearData(const std::string& id, bool site) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  WebKitWebView* view = tab.value()->view.get();
  if (site) {
    // Site data is kept per web site in this engine; clearing one origin is not offered yet.
    return Error("Clearing site data is not supported by this engine yet");
  }
  auto ref = std::make_unique<TabWeakRef>(weakRef(*tab.value()));
  webkit_website_data_manager_clear(
      webkit_web_view_get_website_data_manager(view),
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                          WEBKIT_WEBSITE_DATA_DISK_CACHE),
      0, nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer data) {
        std::unique_ptr<TabWeakRef> tabRef(static_cast<TabWeakRef*>(data));
        GError* raw = nullptr;
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                 &raw);
        GErrorPtr error(raw);
        if (WebKitHost* host = tabRef->host()) {
          Event event = tabEvent("data-cleared", tabRef->id);
          event.Error = error ? error->message : "";
          host->emit(event);
        }
      },
      ref.release());
  return {};
}

Status WebKitHost::Print(const std::string& id) {
  return JS(id, "window.print()");
}

Status WebKitHost::DevTools(const std::string& id) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  webkit_web_inspector_show(webkit_web_view_get_inspector(tab.value()->view.get()));
  return {};
}

Status WebKitHost::JS(const std::string& id, const std::string& script) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  runScript(tab.value()->view.get(), script, [](Result<std::string>) {});
  return {};
}

Status WebKitHost::Evaluate(const std::string& id, const std::string& script,
                            std::function<void(Result<std::string>)> done) {
  Result<Tab*> tab = readyTab(id);
  if (!tab) {
    return tab.error();
  }
  runScript(tab.value()->view.get(), script, std::move(done));
  return {};
}

}  // namespace pembrel::browser::gtk
