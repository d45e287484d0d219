#include "browser/gtk/page_context.h"

#include "base/files.h"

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

Result<GObjectPtr<WebKitWebContext>> newProfileContext(const std::filesystem::path& dataDir) {
  const std::filesystem::path engine = dataDir / kEngineFolder;
  const std::filesystem::path cache = engine / "Cache";
  const std::filesystem::path favicons = engine / "Favicons";
  for (const std::filesystem::path& folder : {engine, cache, favicons}) {
    if (Status made = makePrivateFolder(folder); !made) {
      return made.error();
    }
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

GObjectPtr<WebKitWebContext> newPrivateContext() {
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  confinePages(context.get());
  return context;
}

}  // namespace pembrel::browser::gtk
