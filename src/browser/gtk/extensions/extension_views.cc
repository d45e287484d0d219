/*
 * Keeps a View for each web view the runtime serves, and keeps the scripts, filters and message
 * handlers in WebKit's content managers in step with the extensions. attach takes in a tab through
 * track, then sync compares wanted with the installed set and calls install or uninstall. Views
 * can share a manager, so the first view to need an extension adds its content there and the last
 * one removes it. WebKit's signals arrive in static callbacks that find the View by its pointer,
 * update its load state and send tab events to the extensions that may hear them.
 */
#include <algorithm>

#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/extension_runtime.h"

// The page views the runtime serves: what each one gets of which extension, and the tab
// events their changes make.
namespace pembrel::browser::gtk::extensions {

namespace {

constexpr std::string_view kExtensionOrigin = "chrome-extension://";

// GLib calls this when the handler is disconnected or its manager goes away, so each Binding lives
// exactly as long as its connection and nothing else may delete it.
void freeBinding(gpointer data, GClosure*) {
  delete static_cast<ExtensionRuntime::Binding*>(data);
}

}  // namespace

// Does only what all views need; the tab's number, its privacy and its extensions are up to the
// caller. The returned reference stays valid as views_ grows, because each View has its own
// allocation.
ExtensionRuntime::View& ExtensionRuntime::track(WebKitWebView* webView) {
  auto view = std::make_unique<View>();
  view->view = webView;
  view->manager = webkit_web_view_get_user_content_manager(webView);
  // The View holds a plain pointer and no reference, so viewGone has to remove it when the web
  // view goes.
  g_object_weak_ref(G_OBJECT(webView), viewGone, this);
  g_signal_connect(webView, "load-changed", G_CALLBACK(loadChanged), this);
  g_signal_connect(webView, "notify::title", G_CALLBACK(titleChanged), this);
  g_signal_connect(webView, "show", G_CALLBACK(viewShown), this);
  // Checked before the new View joins views_, or it would find itself. The handlers belong to the
  // manager: connecting them again for a second view would handle each message twice.
  const bool sharedManager = std::any_of(views_.begin(), views_.end(), [&](const auto& other) {
    return other->manager == view->manager;
  });
  if (!sharedManager) {
    const std::string pageHandler = bridgeHandlerName(ApiContext::ExtensionPage, "");
    webkit_user_content_manager_register_script_message_handler_with_reply(
        view->manager, pageHandler.c_str(), nullptr);
    // Bindings made here name no extension and carry false, where those made in install carry the
    // extension's identifier and true.
    g_signal_connect_data(
        view->manager, ("script-message-with-reply-received::" + pageHandler).c_str(),
        G_CALLBACK(messageReceived), new Binding{alive_, view->manager, std::string(), false},
        freeBinding, GConnectFlags(0));
    // The notice of a document that is idle but still loading carries nothing: any page may
    // send it, and all it can do is run scripts now that would run at its load anyway.
    webkit_user_content_manager_register_script_message_handler(view->manager,
                                                                kDocumentIdleHandler);
    g_signal_connect_data(
        view->manager, (std::string("script-message-received::") + kDocumentIdleHandler).c_str(),
        G_CALLBACK(documentIdle), new Binding{alive_, view->manager, std::string(), false},
        freeBinding, GConnectFlags(0));
  }
  views_.push_back(std::move(view));
  return *views_.back();
}

void ExtensionRuntime::attach(Tab& tab) {
  WebKitWebView* webView = tab.view.get();
  // Attaching a tab that is already tracked changes nothing and sends no second tabs.onCreated.
  if (viewOf(webView) != nullptr) {
    return;
  }
  WebKitWebContext* context = webkit_web_view_get_context(webView);
  if (context != context_) {
    servePrivateContext(context);
  }
  View& view = track(webView);
  view.tab = weakRef(tab);
  // The numbers only count up, so a closed tab's number does not pass to a new one. Elsewhere 0
  // means a view that is not a tab.
  view.tabID = nextTabID_++;
  // Has to be set before sync, because wanted reads it: otherwise extensions not allowed in
  // private tabs would be installed in this one.
  view.privateTab = tab.session != nullptr;
  sync(view);
  broadcastTabEvent("tabs.onCreated", view, [&](const Loaded& loaded) {
    return Json{{"tab", tabObject(view, loaded)}};
  });
}

void ExtensionRuntime::viewGone(gpointer self, GObject* gone) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  auto& views = runtime->views_;
  // The object is already going away, so its address is only compared and no WebKit call is made
  // on it.
  const auto found = std::find_if(views.begin(), views.end(),
                                  [&](const auto& view) { return G_OBJECT(view->view) == gone; });
  if (found == views.end()) {
    return;
  }
  // Taken out of views_ first, so lookups no longer find the view, yet kept alive here because the
  // event below still reads its tab number and privacy.
  std::unique_ptr<View> view = std::move(*found);
  views.erase(found);
  runtime->closePortsOf(view->view);
  if (view->tabID != 0) {
    const int windowID = runtime->windowIDs_.empty() ? 1 : runtime->windowIDs_.begin()->second;
    runtime->broadcastTabEvent("tabs.onRemoved", *view, [&](const Loaded&) {
      return Json{{"tabId", view->tabID},
                  {"removeInfo", Json{{"windowId", windowID}, {"isWindowClosing", false}}}};
    });
  }
}

ExtensionRuntime::View* ExtensionRuntime::viewOf(WebKitWebView* webView) {
  for (const std::unique_ptr<View>& view : views_) {
    if (view->view == webView) {
      return view.get();
    }
  }
  return nullptr;
}

// A message tells only its manager, so the view is looked up from that. For a content script it
// must be a tab with the extension `id` installed; for an extension page it must have an owner,
// and `id` is not used.
ExtensionRuntime::View* ExtensionRuntime::senderOf(WebKitUserContentManager* manager,
                                                   bool contentScript, const std::string& id) {
  for (const std::unique_ptr<View>& view : views_) {
    if (view->manager != manager) {
      continue;
    }
    if (contentScript ? view->tabID != 0 && view->installed.contains(id)
                      : pageOwner(*view) != nullptr) {
      return view.get();
    }
  }
  return nullptr;
}

// Leaves out the view itself, so install and uninstall can both ask whether another view on the
// same manager still relies on the extension's content.
bool ExtensionRuntime::sharedContent(const View& view, const std::string& id) const {
  return std::any_of(views_.begin(), views_.end(), [&](const auto& other) {
    return other.get() != &view && other->manager == view.manager && other->installed.contains(id);
  });
}

ExtensionRuntime::View* ExtensionRuntime::viewOfTab(int tabID) {
  for (const std::unique_ptr<View>& view : views_) {
    // Views that are not tabs all have the number 0, so it must not match. A tab that has no host
    // at the moment is not found either.
    if (tabID != 0 && view->tabID == tabID && view->tab.host() != nullptr) {
      return view.get();
    }
  }
  return nullptr;
}

bool ExtensionRuntime::runsContentScripts(const View& view, const Loaded& loaded) const {
  const auto appliesHere = [&](const ContentScript& script) {
    // Uses the address of the last committed document: while a new page is loading, the scripts
    // still belong to the old one.
    return appliesTo(script, view.committed);
  };
  return view.tabID != 0 && view.installed.contains(loaded.package.id) &&
         std::any_of(loaded.package.contentScripts.begin(), loaded.package.contentScripts.end(),
                     appliesHere);
}

// A background view takes its own extension and no other, whether or not it is enabled. Other
// views take the enabled ones, and a private tab only those allowed there. serve applies the same
// rule to requests for files.
bool ExtensionRuntime::wanted(const View& view, const Loaded& loaded) const {
  if (!view.backgroundOf.empty()) {
    return view.backgroundOf == loaded.package.id;
  }
  return loaded.enabled && (!view.privateTab || privateAllowed_.contains(loaded.package.id));
}

// Acts only on differences, so it can be repeated after any change to the extensions or
// permissions. Extensions are installed in the order of order_, and each identifier listed there
// must be in extensions_, since at throws otherwise.
void ExtensionRuntime::sync(View& view) {
  for (const std::string& id : order_) {
    Loaded& loaded = *extensions_.at(id);
    const bool want = wanted(view, loaded);
    if (want && !view.installed.contains(id)) {
      install(view, loaded);
    } else if (!want && view.installed.contains(id)) {
      uninstall(view, loaded);
    }
  }
}

void ExtensionRuntime::syncAll() {
  for (const std::unique_ptr<View>& view : views_) {
    sync(*view);
  }
}

void ExtensionRuntime::install(View& view, Loaded& loaded) {
  const std::string& id = loaded.package.id;
  // Another view has already put the content into the shared manager; adding it again would run
  // each script twice. Noting it here is enough, and makes this view count when the other one
  // leaves.
  if (sharedContent(view, id)) {
    view.installed.insert(id);
    return;
  }
  WebKitUserContentManager* manager = view.manager;
  const bool page = !view.backgroundOf.empty();
  for (const UserScriptPtr& script : loaded.content.scripts) {
    webkit_user_content_manager_add_script(manager, script.get());
  }
  // Background pages get the scripts alone: content filters are for tabs, and the page handler
  // registered in track already carries their messages.
  if (!page) {
    for (const ContentFilterPtr& filter : loaded.filters) {
      webkit_user_content_manager_add_filter(manager, filter.get());
    }
    // The handler exists only in the extension's own script world, so the page's scripts and other
    // extensions' content scripts do not see it.
    const std::string world = contentWorldName(id);
    const std::string handler = bridgeHandlerName(ApiContext::ContentScript, id);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                           world.c_str());
    g_signal_connect_data(manager, ("script-message-with-reply-received::" + handler).c_str(),
                          G_CALLBACK(messageReceived), new Binding{alive_, manager, id, true},
                          freeBinding, GConnectFlags(0));
  }
  view.installed.insert(id);
}

void ExtensionRuntime::uninstall(View& view, Loaded& loaded) {
  const std::string& id = loaded.package.id;
  if (!view.installed.contains(id)) {
    return;
  }
  view.installed.erase(id);
  if (sharedContent(view, id)) {
    return;
  }
  WebKitUserContentManager* manager = view.manager;
  // WebKit finds scripts and filters by the object that was added, so an extension's lists must
  // not be replaced while they are installed in a view; the old ones could no longer be removed.
  for (const UserScriptPtr& script : loaded.content.scripts) {
    webkit_user_content_manager_remove_script(manager, script.get());
  }
  if (view.backgroundOf.empty()) {
    for (const ContentFilterPtr& filter : loaded.filters) {
      webkit_user_content_manager_remove_filter(manager, filter.get());
    }
    const std::string world = contentWorldName(id);
    const std::string handler = bridgeHandlerName(ApiContext::ContentScript, id);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager, handler.c_str(),
                                                                           world.c_str());
    // Unregistering the handler leaves the signal connection in place, and installing again would
    // add a second one. The Binding's pointer was not kept, so the connection is found by signal
    // and detail. The detail holds the extension's handler name, which spares the connections of
    // others, and disconnecting also frees the Binding.
    const guint signal =
        g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
    const GQuark detail = g_quark_from_string(handler.c_str());
    g_signal_handlers_disconnect_matched(
        manager, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL), signal, detail,
        nullptr, nullptr, nullptr);
  }
}

void ExtensionRuntime::loadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer self) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  View* view = runtime->viewOf(webView);
  if (view == nullptr) {
    return;
  }
  const gchar* uri = webkit_web_view_get_uri(webView);
  if (event == WEBKIT_LOAD_STARTED) {
    view->loadStarted = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // From here on the view shows a new document, so the state kept for each document starts over.
    // Until the commit the old address stays, because the old document is still there.
    view->committed = uri ? uri : "";
    view->loadStarted = false;
    view->afterLoadRan = false;
    view->idleNoticed = false;
    // The ports of the document it replaced went with it.
    runtime->closePortsOf(webView);
  }
  // A background view is no tab: its loads only drive the background page's start, and no tab
  // events are made of them.
  if (!view->backgroundOf.empty()) {
    if (event == WEBKIT_LOAD_STARTED) {
      runtime->backgroundStarting(*view);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      runtime->backgroundLoaded(*view);
    }
    return;
  }
  if (event == WEBKIT_LOAD_STARTED) {
    runtime->tabStarted(*view);
  }
  // Redirects and commits are not reported, so a plain load gives two updates, "loading" and then
  // "complete".
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) {
    return;
  }
  const char* status = event == WEBKIT_LOAD_FINISHED ? "complete" : "loading";
  runtime->broadcastTabEvent("tabs.onUpdated", *view, [&](const Loaded& loaded) {
    Json change = Json{{"status", status}};
    Json tab = runtime->tabObject(*view, loaded);
    // The address is reported only at the start, and only to extensions for which tabObject has
    // included it.
    if (tab.contains("url") && event == WEBKIT_LOAD_STARTED) {
      change["url"] = tab["url"];
    }
    return Json{{"tabId", view->tabID}, {"changeInfo", change}, {"tab", tab}};
  });
  if (event == WEBKIT_LOAD_FINISHED) {
    // A page is in front of the user: the background pages of a start may load once its load
    // has been reported, after the events above, which wait for them.
    runtime->startDeferredBackgroundsSoon();
    runtime->documentLoaded(*view);
    // A load that fails before it commits still finishes, so the mark is cleared here as well as
    // at the commit.
    view->loadStarted = false;
  }
}

void ExtensionRuntime::titleChanged(WebKitWebView* webView, GParamSpec*, gpointer self) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  View* view = runtime->viewOf(webView);
  if (view == nullptr || view->tabID == 0) {
    return;
  }
  runtime->broadcastTabEvent("tabs.onUpdated", *view, [&](const Loaded& loaded) {
    Json tab = runtime->tabObject(*view, loaded);
    Json change = Json::object();
    // An extension that may not see the title still gets the event, with an empty changeInfo.
    if (tab.contains("title")) {
      change["title"] = tab["title"];
    }
    return Json{{"tabId", view->tabID}, {"changeInfo", change}, {"tab", tab}};
  });
}

// A tab's view being shown counts as its activation. Views without a tab number are passed over.
void ExtensionRuntime::viewShown(GtkWidget* widget, gpointer self) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  View* view = runtime->viewOf(WEBKIT_WEB_VIEW(widget));
  if (view == nullptr || view->tabID == 0) {
    return;
  }
  runtime->broadcastTabEvent("tabs.onActivated", *view, [&](const Loaded& loaded) {
    const Json tab = runtime->tabObject(*view, loaded);
    return Json{{"activeInfo", Json{{"tabId", view->tabID}, {"windowId", tab["windowId"]}}}};
  });
}

Json ExtensionRuntime::tabObject(const View& view, const Loaded& loaded) const {
  WebKitHost* host = view.tab.host();
  int windowID = 0;
  if (host != nullptr) {
    // A window gets its number when a tab in it is first described: the first gets 1, the next 2.
    // The method is const, so the cast lets it record the number. A tab without a host reports
    // window 0.
    auto& ids = const_cast<std::map<WebKitHost*, int>&>(windowIDs_);
    windowID = ids.try_emplace(host, static_cast<int>(ids.size()) + 1).first->second;
  }
  int index = 0;
  // Counts the tabs of the same window that were tracked earlier, so the third one gets index 2.
  // Background views are skipped.
  for (const std::unique_ptr<View>& other : views_) {
    if (other.get() == &view) {
      break;
    }
    if (other->tabID != 0 && other->tab.host() == host) {
      ++index;
    }
  }
  const bool active = host != nullptr && host->activeTabID() == view.tab.id;
  const gboolean loading = webkit_web_view_is_loading(view.view);
  Json tab{{"id", view.tabID},
           {"index", index},
           {"windowId", windowID},
           {"active", active},
           {"highlighted", active},
           {"pinned", false},
           {"incognito", view.privateTab},
           {"status", loading ? "loading" : "complete"},
           {"discarded", false},
           {"autoDiscardable", true},
           {"groupId", -1}};
  // Addresses and titles only for extensions allowed to see them, as in Chrome.
  const gchar* uri = webkit_web_view_get_uri(view.view);
  const std::string address = uri ? uri : "";
  if (loaded.package.permissions.contains("tabs") ||
      matchesAny(loaded.package.hostAccess, address)) {
    tab["url"] = address;
    const gchar* title = webkit_web_view_get_title(view.view);
    tab["title"] = title ? title : "";
  }
  return tab;
}

void ExtensionRuntime::broadcastTabEvent(const std::string& kind, const View& about,
                                         const std::function<Json(const Loaded&)>& data) {
  for (const std::string& id : order_) {
    const Loaded& loaded = *extensions_.at(id);
    // Events about a private tab reach only extensions allowed in private tabs, even when they may
    // hear this kind of event otherwise.
    if (!loaded.enabled || (about.privateTab && !privateAllowed_.contains(id)) ||
        !mayHear(loaded, kind)) {
      continue;
    }
    // The data is made anew for each extension, because tabObject shows addresses and titles to
    // some and not to others.
    deliverToPages(loaded, kind, data(loaded), true);
  }
}

// Replaces the whole set, so an extension missing from `allowed` loses its access. The sync then
// adds and removes content in open private tabs at once; other tabs stay as they are, since wanted
// does not look at the set for them.
void ExtensionRuntime::setPrivateExtensions(const std::vector<PrivateExtension>& allowed) {
  privateAllowed_.clear();
  for (const PrivateExtension& extension : allowed) {
    privateAllowed_.insert(extension.ID);
  }
  syncAll();
}

}  // namespace pembrel::browser::gtk::extensions
