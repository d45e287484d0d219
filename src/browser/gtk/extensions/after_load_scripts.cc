#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/content_scripts.h"
#include "browser/gtk/extensions/extension_runtime.h"

// Content scripts that run when the top document is idle. Chrome runs them after the load event
// (or once the document has been interactive for a while): here the runtime sends them into the
// extension's world then, rather than having WebKit inject them at the document's end, so a page
// with extensions is not kept from its load event while WebKit makes their worlds, and an
// extension whose scripts do not match the page gets no world in it at all.
namespace pembrel::browser::gtk::extensions {

namespace {

// Runs `script` in `world` of the view's top document. The view's page process takes its
// messages in order: what is sent here runs before any document that replaces this one commits,
// and the runs of one document keep their order.
void runInWorld(WebKitWebView* view, const std::string& world, const std::string& script,
                const std::string& address) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      world.c_str(), address.empty() ? nullptr : address.c_str(),
                                      nullptr, nullptr, nullptr);
}

}  // namespace

void ExtensionRuntime::documentLoaded(View& view) {
  // A newer load on its way replaces the document; it runs its own when it has loaded.
  if (!view.afterLoadRan && !view.loadStarted) {
    view.afterLoadRan = true;
    runAfterLoadScripts(view);
  }
}

void ExtensionRuntime::runAfterLoadScripts(View& view) {
  if (view.tabID == 0) {
    return;
  }
  const gchar* uri = webkit_web_view_get_uri(view.view);
  const std::string address = uri ? uri : "";
  for (const std::string& id : order_) {
    const Loaded& loaded = *extensions_.at(id);
    if (!view.installed.contains(id) || loaded.content.afterLoad.empty()) {
      continue;
    }
    std::vector<const AfterLoadEntry*> matching;
    for (const AfterLoadEntry& entry : loaded.content.afterLoad) {
      if (appliesTo(loaded.package.contentScripts[entry.entry], address)) {
        matching.push_back(&entry);
      }
    }
    if (matching.empty()) {
      continue;
    }
    const std::string world = contentWorldName(id);
    runInWorld(view.view, world, loaded.content.afterLoadApi.settings, {});
    runInWorld(view.view, world, loaded.content.afterLoadApi.code, {});
    runInWorld(view.view, world, afterLoadMark(address), {});
    for (const AfterLoadEntry* entry : matching) {
      for (const auto& [fileAddress, script] : entry->files) {
        runInWorld(view.view, world, script, fileAddress);
      }
    }
  }
}

void ExtensionRuntime::documentIdle(WebKitUserContentManager* manager, gpointer, gpointer binding) {
  const auto alive = static_cast<const Binding*>(binding)->runtime.lock();
  if (!alive || *alive == nullptr) {
    return;
  }
  // The notice does not say which of the views sharing the content manager sent it: each that
  // has not run its document's scripts yet runs them now. The mark in their worlds keeps a
  // document from running them twice, or while it still loads; the load's end sends them
  // again for a document that was not ready.
  ExtensionRuntime& runtime = **alive;
  for (const std::unique_ptr<View>& view : runtime.views_) {
    if (view->manager == manager && !view->afterLoadRan && !view->idleNoticed &&
        !view->loadStarted) {
      view->idleNoticed = true;
      runtime.runAfterLoadScripts(*view);
    }
  }
}

}  // namespace pembrel::browser::gtk::extensions
