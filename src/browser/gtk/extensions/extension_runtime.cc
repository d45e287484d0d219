/*
 * Keeps the set of loaded extensions of one web context and carries out adding, listing, removing
 * and switching them. `extensions_` owns the loaded state by identifier and `order_` holds the
 * same identifiers in load order, so the two must change together. Changes made through the public
 * operations are written to a list file that `restore` reads at the next start. Their outcome
 * reaches the caller through a callback run from the main loop, never from inside the call itself.
 */
#include "browser/gtk/extensions/extension_runtime.h"

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "browser/extension_errors.h"
#include "browser/gtk/page_context.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// The key under which the runtime hangs on its context; `install` stores it and `of` looks it up.
constexpr char kRuntimeKey[] = "pembrel-extension-runtime";
constexpr char kListFile[] = "Extensions.json";

// Runs `task` later on the main loop, once.
void later(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes GLib call the destroy function below, which frees the heap
        // copy of the task. A source dropped before it ran frees it the same way.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The interface language as "en-US", from the environment GLib reads it from.
std::string interfaceLocale() {
  // GLib lists languages by preference. "de_DE.UTF-8" loses its encoding and becomes "de-DE"; "C"
  // and "POSIX" name no language and are passed over, so a system with nothing else gets "en-US".
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string locale = *name;
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (!locale.empty() && locale != "C" && locale != "POSIX") {
      std::replace(locale.begin(), locale.end(), '_', '-');
      return locale;
    }
  }
  return "en-US";
}

}  // namespace

ExtensionRuntime& ExtensionRuntime::install(WebKitWebContext* context,
                                            const std::filesystem::path& dataDir) {
  if (ExtensionRuntime* existing = of(context)) {
    return *existing;
  }
  auto* runtime = new ExtensionRuntime(context, dataDir);
  // The context owns the runtime from here on and deletes it when the context itself is finalized.
  // This comes before `restore`, so `of` already finds the runtime while extensions load.
  g_object_set_data_full(G_OBJECT(context), kRuntimeKey, runtime,
                         [](gpointer data) { delete static_cast<ExtensionRuntime*>(data); });
  runtime->restore();
  return *runtime;
}

ExtensionRuntime* ExtensionRuntime::of(WebKitWebContext* context) {
  return context ? static_cast<ExtensionRuntime*>(g_object_get_data(G_OBJECT(context), kRuntimeKey))
                 : nullptr;
}

ExtensionRuntime::ExtensionRuntime(WebKitWebContext* context, const std::filesystem::path& dataDir)
    : context_(context),
      dataDir_(dataDir),
      storage_(engineDataFolder(dataDir) / "Extension Storage"),
      alive_(std::make_shared<ExtensionRuntime*>(this)) {
  webkit_web_context_register_uri_scheme(context, "chrome-extension", serveRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps extension files from being blocked as mixed content in https pages, and the CORS
  // registration below lets cross-origin requests reach the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "chrome-extension");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "chrome-extension");
}

// `alive_` is cleared first, so a callback still holding a weak reference to it sees that the
// runtime is gone while the rest is torn down.
ExtensionRuntime::~ExtensionRuntime() {
  *alive_ = nullptr;
  if (backgroundDelay_ != 0) {
    g_source_remove(backgroundDelay_);
  }
  for (auto& [id, loaded] : extensions_) {
    stopBackground(*loaded);
  }
  // The views can outlive the runtime. GLib finds the weak reference by this exact pair of
  // callback and data, and without its removal would later call `viewGone` with a freed runtime.
  for (const std::unique_ptr<View>& view : views_) {
    g_object_weak_unref(G_OBJECT(view->view), viewGone, this);
  }
}

Result<ExtensionRuntime::Loaded*> ExtensionRuntime::load(const std::filesystem::path& folder,
                                                         bool enabled, bool deferBackground) {
  // Without a manifest key the identifier is derived from the path text, so a relative path would
  // give the same folder another identity.
  if (!folder.is_absolute()) {
    return Error("The extension folder must be an absolute path.");
  }
  // Read before anything is unloaded: if the new copy is broken, the one already running stays as
  // it was.
  Result<ExtensionPackage> package = readExtensionPackage(folder, interfaceLocale());
  if (!package) {
    return package.error();
  }
  const std::string id = package.value().id;
  if (extensions_.contains(id)) {
    unload(id);  // loading a folder again replaces what was loaded
  }
  auto loaded = std::make_unique<Loaded>();
  loaded->package = std::move(package.value());
  loaded->enabled = enabled;
  loaded->content = buildExtensionContent(loaded->package);
  // The reference stays valid after the move, since only the owning pointer changes hands. The
  // pointer returned at the end holds until the extension is unloaded.
  Loaded& entered = *loaded;
  extensions_[id] = std::move(loaded);
  // A reloaded extension goes to the end of the order, because `unload` took its old place away.
  order_.push_back(id);
  compileRulesets(id);
  syncAll();
  if (enabled && deferBackground) {
    this->deferBackground(entered);
  } else if (enabled) {
    startBackground(entered);
  }
  return &entered;
}

// Views and background let go first, as both steps need the Loaded object that is erased below.
// `id` is still read after that erase, so it must not refer to a string inside the object or
// inside `order_`. Persistent storage is left alone, which lets a reload keep its data.
void ExtensionRuntime::unload(const std::string& id) {
  const auto found = extensions_.find(id);
  if (found == extensions_.end()) {
    return;
  }
  Loaded& loaded = *found->second;
  stopBackground(loaded);
  for (const std::unique_ptr<View>& view : views_) {
    uninstall(*view, loaded);
  }
  session_.erase(id);
  closePortsOfExtension(id);
  extensions_.erase(found);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

// The returned status only says the work was queued; success or failure of loading arrives through
// `done`.
Status ExtensionRuntime::add(const std::filesystem::path& folder,
                             std::function<void(Result<Extension>)> done) {
  std::weak_ptr<ExtensionRuntime*> alive = alive_;
  later([alive, folder, done = std::move(done)] {
    // The runtime may be destroyed before the task runs. Either the shared pointer is gone or it
    // holds null, and both are answered with an error so that `done` is still called.
    const auto runtime = alive.lock();
    if (!runtime || *runtime == nullptr) {
      done(Error("browser is closed"));
      return;
    }
    ExtensionRuntime& self = **runtime;
    Result<Loaded*> loaded = self.load(folder, true, false);
    if (!loaded) {
      done(loaded.error());
      return;
    }
    loaded.value()->installedNow = true;
    // Written only after a successful load, so a folder that failed does not enter the list.
    self.remember();
    done(self.describe(*loaded.value()));
  });
  return {};
}

// The list is a snapshot from the time of the call; changes made before `done` runs do not show in
// it.
Status ExtensionRuntime::list(std::function<void(Result<std::vector<Extension>>)> done) {
  std::vector<Extension> extensions;
  for (const std::string& id : order_) {
    extensions.push_back(describe(*extensions_.at(id)));
  }
  later([extensions = std::move(extensions), done = std::move(done)] { done(extensions); });
  return {};
}

Status ExtensionRuntime::remove(const std::string& id, std::function<void(Status)> done) {
  Status result = extensionNotLoadedError();
  if (extensions_.contains(id)) {
    unload(id);
    // Stored data goes only on removal. Turning an extension off or reloading it keeps it.
    storage_.erase(id);
    remember();
    result = {};
  }
  later([result, done = std::move(done)] { done(result); });
  return {};
}

Status ExtensionRuntime::enable(const std::string& id, bool enabled,
                                std::function<void(Status)> done) {
  Status result = extensionNotLoadedError();
  if (const auto found = extensions_.find(id); found != extensions_.end()) {
    Loaded& loaded = *found->second;
    // Asking for the state it already has succeeds without restarting the background or rewriting
    // the list.
    if (loaded.enabled != enabled) {
      // The flag changes before the views are synced, so that they are brought in line with the
      // new state.
      loaded.enabled = enabled;
      syncAll();
      if (enabled) {
        startBackground(loaded);
      } else {
        stopBackground(loaded);
        // Turning off ends everything tied to the session: its data, open ports and the access
        // content scripts were given to it.
        session_.erase(id);
        closePortsOfExtension(id);
        loaded.sessionForContentScripts = false;
      }
      remember();
    }
    result = {};
  }
  later([result, done = std::move(done)] { done(result); });
  return {};
}

Extension ExtensionRuntime::describe(const Loaded& loaded) const {
  Extension extension;
  extension.ID = loaded.package.id;
  extension.Name = loaded.package.name;
  extension.Enabled = loaded.enabled;
  extension.Error = problems(loaded);
  return extension;
}

// Missing features share one line and each skipped rule gets its own: "commands" and
// "chrome.cookies" give "Not supported here: commands, chrome.cookies". The text is empty when
// there is nothing to report.
std::string ExtensionRuntime::problems(const Loaded& loaded) const {
  std::vector<std::string> missing = loaded.package.unsupported;
  missing.insert(missing.end(), loaded.reported.begin(), loaded.reported.end());
  std::string text;
  if (!missing.empty()) {
    text = "Not supported here: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      text += (i == 0 ? "" : ", ") + missing[i];
    }
  }
  for (const std::string& line : loaded.skippedRules) {
    text += (text.empty() ? "" : "\n") + line;
  }
  return text;
}

// Saves just the folder and the enabled flag, in load order; everything else is read from the
// folder again at the next start.
void ExtensionRuntime::remember() {
  Json list = Json::array();
  for (const std::string& id : order_) {
    const Loaded& loaded = *extensions_.at(id);
    list.push_back(Json{{"folder", loaded.package.folder.string()}, {"enabled", loaded.enabled}});
  }
  const std::filesystem::path engine = engineDataFolder(dataDir_);
  // A failed write keeps the previous list; the next change writes again.
  if (makePrivateFolder(engine)) {
    (void)replaceFileAtomically(engine / kListFile, dumpJson(Json{{"extensions", list}}, 2));
  }
}

// A missing or unparsable list means starting with no extensions. The file is not rewritten here,
// so an entry that fails to load stays in it until the next change saves the loaded ones.
void ExtensionRuntime::restore() {
  Result<std::string> text = readFile(engineDataFolder(dataDir_) / kListFile);
  if (!text) {
    return;
  }
  Result<Json> document = parseJson(text.value());
  if (!document || !document.value().is_object()) {
    return;
  }
  const Json& list = document.value().value("extensions", Json::array());
  if (!list.is_array()) {
    return;
  }
  for (const Json& entry : list) {
    const Json& folder = entry.value("folder", Json());
    if (!folder.is_string()) {
      continue;
    }
    // An extension whose folder went away stays out; the controller's start-up check notices.
    (void)load(folder.get<std::string>(), entry.value("enabled", true) == Json(true), true);
  }
}

}  // namespace pembrel::browser::gtk::extensions
