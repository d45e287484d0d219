// Per-tab page tools: search, zoom, sound, source, clearing data, printing, developer tools and
// scripts.
#include <memory>

#include "base/json.h"
#include "base/try.h"
#include "base/url.h"
#include "browser/gtk/volume_script.h"
#include "browser/gtk/webkit_host.h"
#include "browser/page_tool_rules.h"

namespace pembrel::browser::gtk {

namespace {

// A script's answer: its result as JSON text, or why it failed.
using ScriptDone = std::function<void(Result<std::string>)>;

void scriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the callback that runScript allocated, before any return, so it is freed on the
  // failure path too.
  std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
  GUniqueOutPtr<GError> error;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error.outPtr()));
  if (error || !value) {
    (*done)(Error(std::string("script failed: ") + (error ? error->message : "no result")));
    return;
  }
  // The answer is JSON, not plain text: a script returning the string hi yields "hi" with its
  // quotes, and callers must parse it.
  GCharPtr json(jsc_value_to_json(value.get(), 0));
  // undefined has no JSON form; callers see it as null.
  (*done)(std::string(json ? json.get() : "null"));
}

// Runs the script in the page's main world and returns at once; the answer comes later through
// scriptFinished. The callback moves to the heap because it has to outlive this call.
void runScript(WebKitWebView* view, const std::string& script, ScriptDone done) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, scriptFinished,
                                      new ScriptDone(std::move(done)));
}

// Only caches the engine can fill again are in this mask; cookies and site storage stay, so
// clearing it signs nobody out.
constexpr auto kCacheData = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                WEBKIT_WEBSITE_DATA_DISK_CACHE);

// Clearing one site's data: the tab that asked and the host name of its page.
struct SiteRequest {
  // Weak, since the tab may close while the engine is still fetching the records.
  TabWeakRef tab;
  std::string host;
};

// Shared end of both kinds of clearing. An empty Error in the event means success, and nothing is
// emitted once the tab's host can't be reached.
void reportCleared(const TabWeakRef& tab, const GError* error) {
  if (WebKitHost* host = tab.host()) {
    Event event = tabEvent("data-cleared", tab.id);
    event.Error = error ? error->message : "";
    host->emit(event);
  }
}

// The engine keeps data per web site (the registrable domain, or the host for addresses and
// single-label names): a page's site is the record named like its host or a parent domain.
bool belongsToSite(const std::string& host, const char* site) {
  // A record without a name must match no host, otherwise its data would be removed for whichever
  // site asked.
  if (!site || !*site) {
    return false;
  }
  const std::string name = site;
  // The added dot keeps the match on a label boundary: news.example.com belongs to example.com,
  // but badexample.com does not.
  return host == name || (host.size() > name.size() && host.ends_with("." + name));
}

void clearFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TabWeakRef> tab(static_cast<TabWeakRef*>(data));
  GUniqueOutPtr<GError> error;
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                           &error.outPtr());
  reportCleared(*tab, error.get());
}

void removeFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TabWeakRef> tab(static_cast<TabWeakRef*>(data));
  GUniqueOutPtr<GError> error;
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                            &error.outPtr());
  reportCleared(*tab, error.get());
}

// The page's site was read: removes everything stored for it.
void siteDataFetched(GObject* source, GAsyncResult* result, gpointer data) {
  // Second of three steps: ClearData starts the fetch, this picks the matching records, and
  // removeFinished reports the outcome. Each path ends in one report or hands that duty to the
  // removal.
  std::unique_ptr<SiteRequest> request(static_cast<SiteRequest*>(data));
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
  GUniqueOutPtr<GError> error;
  GList* records = webkit_website_data_manager_fetch_finish(manager, result, &error.outPtr());
  if (error) {
    reportCleared(request->tab, error.get());
    return;
  }
  // This list borrows its records from the fetched one, which must therefore stay alive until the
  // removal has been started.
  GList* site = nullptr;
  for (GList* item = records; item; item = item->next) {
    auto* record = static_cast<WebKitWebsiteData*>(item->data);
    if (belongsToSite(request->host, webkit_website_data_get_name(record))) {
      site = g_list_prepend(site, record);
    }
  }
  if (site) {
    // The request is freed when this function returns, so the removal gets a weak reference of its
    // own.
    webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, site, nullptr,
                                       removeFinished, new TabWeakRef(request->tab));
  } else {
    reportCleared(request->tab, nullptr);  // nothing stored for this site
  }
  // Only the nodes are freed here; the records' references are dropped once, with the full list
  // below.
  g_list_free(site);
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

// The returned status says only whether the search could be started. The outcome follows as a
// find-result event, carrying either the script's JSON answer in Text or the failure in Error.
Status WebKitHost::Find(const std::string& id, const std::string& query, bool backward) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  runScript(tab->view.get(), findScript(query, backward),
            [ref = weakRef(*tab)](Result<std::string> r) {
              // The tab may have closed before the script answered, so the host is looked up again
              // instead of being captured.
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
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  // Checked before the view is touched, so a refused factor leaves the current zoom as it was.
  PEMBREL_TRY(checkZoom(factor));
  webkit_web_view_set_zoom_level(tab->view.get(), factor);
  return {};
}

// The running document gets the level at once in either case. Without persist the change lasts for
// that document only, and the next one starts from whatever was registered before.
Status WebKitHost::SetVolume(const std::string& id, double volume, bool persist) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  WebKitWebView* view = tab->view.get();
  const std::string call = setVolumeCall(volume);
  if (persist) {
    // Later documents of the view start at this level too; the latest registration runs last.
    addDocumentScript(view, call);
  }
  // The answer is dropped, so a page where the script fails goes unreported; the status covers
  // only the tab lookup.
  runScript(view, call, [](Result<std::string>) {});
  return {};
}

Status WebKitHost::SetMuted(const std::string& id, bool muted) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_view_set_is_muted(tab->view.get(), muted);
  // The tab keeps its own copy of the state, so the two must be changed together.
  tab->muted = muted;
  return {};
}

Status WebKitHost::Source(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  // Serializes the document as it stands now, including changes made by scripts, so the text can
  // differ from what the server sent.
  runScript(tab->view.get(), "document.documentElement.outerHTML",
            [ref = weakRef(*tab)](Result<std::string> r) {
              if (WebKitHost* host = ref.host()) {
                host->emit(sourceEvent(ref.id, r));
              }
            });
  return {};
}

// Without site, empties the caches of the whole data manager, which other tabs of the same context
// share. With site, removes all kinds of data, but only for the site of the tab's current page.
// Both finish with a data-cleared event.
Status WebKitHost::ClearData(const std::string& id, bool site) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(tab->view.get());
  if (!site) {
    // A time span of 0 means everything regardless of age.
    webkit_website_data_manager_clear(manager, kCacheData, 0, nullptr, clearFinished,
                                      new TabWeakRef(weakRef(*tab)));
    return {};
  }
  const gchar* address = webkit_web_view_get_uri(tab->view.get());
  // A view that has loaded nothing has a null address, which std::string could not be built from.
  // If no website comes out of the address, the error is returned here and no event follows.
  PEMBREL_ASSIGN_OR_RETURN(const Url website, websiteOf(address ? address : ""));
  // The host is copied now, so a navigation during the fetch does not change which site is
  // cleared.
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, siteDataFetched,
                                    new SiteRequest{weakRef(*tab), website.host});
  return {};
}

Status WebKitHost::DevTools(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_inspector_show(webkit_web_view_get_inspector(tab->view.get()));
  return {};
}

Status WebKitHost::JS(const std::string& id, const std::string& script) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  runScript(tab->view.get(), script, [](Result<std::string>) {});
  return {};
}

// When the tab lookup fails, the error is returned and done is never called. Otherwise done
// receives the JSON answer later; nothing here checks that the tab still exists by then, so the
// callback must not rely on it.
Status WebKitHost::Evaluate(const std::string& id, const std::string& script,
                            std::function<void(Result<std::string>)> done) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  runScript(tab->view.get(), script, std::move(done));
  return {};
}

}  // namespace pembrel::browser::gtk
