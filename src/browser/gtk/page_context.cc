#include "browser/gtk/page_context.h"

#include "base/files.h"
#include "base/try.h"

namespace pembrel::browser::gtk {

namespace {

// WebKitGTK's data is not WebView2's, so it has a folder of its own in the profile.
constexpr char kEngineFolder[] = "WebKitGTK";

// Page processes run confined (no access to the user's files beyond what a page is given) when
// the system has the bubblewrap tool the engine uses for that; WebView2 confines its pages too.
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 turns it off where the system forbids it.
void confinePages(WebKitWebContext* context) {
  GCharPtr bwrap(g_find_program_in_path("bwrap"));
  if (bwrap) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
}

}  // namespace

std::filesystem::path engineDataFolder(const std::filesystem::path& dataDir) {
  return dataDir / kEngineFolder;
}

Result<GObjectPtr<WebKitWebContext>> newProfileContext(const std::filesystem::path& dataDir) {
  const std::filesystem::path engine = engineDataFolder(dataDir);
  const std::filesystem::path cache = engine / "Cache";
  const std::filesystem::path favicons = engine / "Favicons";
  for (const std::filesystem::path& folder : {engine, cache, favicons}) {
    PEMBREL_TRY(makePrivateFolder(folder));
  }
  GObjectPtr<WebKitWebsiteDataManager> manager(
      WEBKIT_WEBSITE_DATA_MANAGER(webkit_website_data_manager_new(
          "base-data-directory", engine.c_str(), "base-cache-directory", cache.c_str(), nullptr)));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()),
      (engine / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_favicon_database_directory(context.get(), favicons.c_str());
  confinePages(context.get());
  return context;
}

namespace {

// The view that holds a started page process until a page takes it over. Views live on the UI
// thread only.
GObjectPtr<WebKitWebView>& waitingView() {
  static GObjectPtr<WebKitWebView> view;
  return view;
}

// A content manager of the view's own. Related views would otherwise share their relative's,
// and with it every script added for one view (the level a tab's volume is set to).
GObjectPtr<WebKitUserContentManager> ownContent() {
  return GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
}

}  // namespace

void startPageProcess(WebKitWebContext* context) {
  GObjectPtr<WebKitWebView>& waiting = waitingView();
  if (waiting) {
    return;
  }
  waiting =
      refSink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
  webkit_web_view_load_uri(waiting.get(), "about:blank");
}

void dropStartedPageProcess() {
  waitingView().reset();
}

GObjectPtr<WebKitWebView> newPageView(WebKitWebContext* context, WebKitSettings* settings) {
  GObjectPtr<WebKitWebView>& waiting = waitingView();
  // Only a view of the same context may take the process over: a private session's pages must
  // never share a process (or the data that comes with it) with ordinary ones.
  if (waiting && webkit_web_view_get_context(waiting.get()) == context) {
    GObjectPtr<WebKitWebView> view = refSink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", waiting.get(), "settings", settings,
                     "user-content-manager", ownContent().get(), nullptr)));
    // The engine hands the process over at the new view's first load, and only while the
    // relative still exists: the relative goes with the view.
    g_object_set_data_full(G_OBJECT(view.get()), "pembrel-process-relative", waiting.release(),
                           g_object_unref);
    return view;
  }
  return refSink(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                   settings, "user-content-manager", ownContent().get(), nullptr)));
}

GObjectPtr<WebKitWebView> newRelatedPageView(WebKitWebView* relative) {
  return refSink(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relative, "settings",
                                   webkit_web_view_get_settings(relative), "user-content-manager",
                                   ownContent().get(), nullptr)));
}

GObjectPtr<WebKitWebContext> newPrivateContext() {
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  // Without an icon database the engine announces no page icons at all. An ephemeral context
  // keeps its database in memory, so the icons go with the session.
  webkit_web_context_set_favicon_database_directory(context.get(), nullptr);
  confinePages(context.get());
  return context;
}

}  // namespace pembrel::browser::gtk
