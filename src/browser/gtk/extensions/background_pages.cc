#include "browser/gtk/extensions/background_page.h"
#include "browser/gtk/extensions/extension_runtime.h"

// Background pages: an extension's background page, background scripts or service worker run in
// a hidden view of the profile on the extension's scheme, from load (or enabling) until the
// extension is disabled or removed. A service worker runs as a page (a module page when it is
// an ES module): the engine runs no service workers on this scheme.
namespace pembrel::browser::gtk::extensions {

namespace {

// Scripts without a page of their own get one made by the scheme at this path.
constexpr char kGeneratedPage[] = "_generated_background_page.html";

// Deferred background pages start at the latest this long after the runtime loaded them, even
// when no tab has finished loading by then.
constexpr guint kLongestBackgroundDelaySeconds = 5;

bool hasBackground(const ExtensionPackage& package) {
  return !package.backgroundPage.empty() || !package.backgroundScripts.empty();
}

}  // namespace

void ExtensionRuntime::deferBackground(Loaded& loaded) {
  if (loaded.background || !hasBackground(loaded.package)) {
    return;
  }
  loaded.backgroundDeferred = true;
  if (backgroundDelay_ == 0) {
    backgroundDelay_ =
        g_timeout_add_seconds(kLongestBackgroundDelaySeconds, backgroundDelayEnded, this);
  }
}

gboolean ExtensionRuntime::backgroundDelayEnded(gpointer self) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  runtime->backgroundDelay_ = 0;
  runtime->startDeferredBackgrounds();
  return G_SOURCE_REMOVE;
}

void ExtensionRuntime::startDeferredBackgroundsSoon() {
  if (backgroundDelay_ != 0) {
    g_source_remove(backgroundDelay_);
    backgroundDelay_ = g_idle_add(backgroundDelayEnded, this);
  }
}

void ExtensionRuntime::startDeferredBackgrounds() {
  if (backgroundDelay_ != 0) {
    g_source_remove(backgroundDelay_);
    backgroundDelay_ = 0;
  }
  for (const std::string& id : order_) {
    if (Loaded& loaded = *extensions_.at(id); loaded.backgroundDeferred) {
      startBackground(loaded);
    }
  }
}

void ExtensionRuntime::startBackground(Loaded& loaded) {
  const ExtensionPackage& package = loaded.package;
  loaded.backgroundDeferred = false;
  if (loaded.background || !hasBackground(package)) {
    return;
  }
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  loaded.background =
      refSink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                           "user-content-manager", manager.get(), nullptr)));
  View& view = track(loaded.background.get());
  view.backgroundOf = package.id;
  sync(view);
  g_signal_connect(loaded.background.get(), "web-process-terminated", G_CALLBACK(backgroundCrashed),
                   this);
  // Messages sent before the page has run its scripts would find no listener: they wait.
  loaded.backgroundStarting = true;
  const std::string page = package.backgroundPage.empty() ? kGeneratedPage : package.backgroundPage;
  webkit_web_view_load_uri(loaded.background.get(),
                           ("chrome-extension://" + package.id + "/" + page).c_str());
}

void ExtensionRuntime::stopBackground(Loaded& loaded) {
  if (loaded.backgroundDeferred) {
    // It never started: what waits for it ends with "no receiver".
    loaded.backgroundDeferred = false;
    releaseWaiting(loaded);
  }
  if (!loaded.background) {
    return;
  }
  if (View* view = viewOf(loaded.background.get())) {
    uninstall(*view, loaded);
  }
  GObjectPtr<WebKitWebView> background = std::move(loaded.background);
  // The view goes: none of its signals may reach the runtime any more.
  g_signal_handlers_disconnect_by_data(background.get(), this);
  gtk_widget_destroy(GTK_WIDGET(background.get()));
  background.reset();
  // Nothing will answer what still waits: it ends with "no receiver" rather than never.
  releaseWaiting(loaded);
}

void ExtensionRuntime::backgroundStarting(View& view) {
  if (const auto found = extensions_.find(view.backgroundOf); found != extensions_.end()) {
    found->second->backgroundStarting = true;
  }
}

void ExtensionRuntime::whenBackgroundReady(const std::string& id, std::function<void()> task) {
  const auto found = extensions_.find(id);
  if (found != extensions_.end() &&
      ((found->second->background && found->second->backgroundStarting) ||
       found->second->backgroundDeferred)) {
    found->second->untilBackgroundReady.push_back(std::move(task));
  } else {
    task();
  }
}

void ExtensionRuntime::releaseWaiting(Loaded& loaded) {
  loaded.backgroundStarting = false;
  std::vector<std::function<void()>> waiting = std::move(loaded.untilBackgroundReady);
  loaded.untilBackgroundReady.clear();
  for (const std::function<void()>& task : waiting) {
    task();
  }
}

void ExtensionRuntime::backgroundCrashed(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                         gpointer self) {
  auto* runtime = static_cast<ExtensionRuntime*>(self);
  for (auto& [id, loaded] : runtime->extensions_) {
    if (loaded->background.get() == view) {
      // No load will finish now: what waits fails instead of waiting for ever.
      releaseWaiting(*loaded);
    }
  }
}

void ExtensionRuntime::backgroundLoaded(View& view) {
  const auto found = extensions_.find(view.backgroundOf);
  if (found == extensions_.end()) {
    return;
  }
  Loaded& loaded = *found->second;
  // runtime.onInstalled comes before any message, as in Chrome.
  if (loaded.installedNow) {
    loaded.installedNow = false;
    deliver(view.view, {}, "installed", Json{{"reason", "install"}}, [](Result<std::string>) {});
  }
  releaseWaiting(loaded);
}

std::string generatedBackgroundPage(const ExtensionPackage& package) {
  std::string page = "<!doctype html><meta charset=\"utf-8\">";
  for (const std::string& script : package.backgroundScripts) {
    GCharPtr source(g_markup_escape_text(("/" + script).c_str(), -1));
    page += "<script src=\"" + std::string(source.get()) + "\"" +
            (package.backgroundModule ? " type=\"module\"" : "") + "></script>";
  }
  return page;
}

bool isGeneratedBackgroundPage(std::string_view path) {
  return path == kGeneratedPage;
}

}  // namespace pembrel::browser::gtk::extensions
