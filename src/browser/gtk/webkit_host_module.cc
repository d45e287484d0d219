#include "browser/gtk/webkit_host_module.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "base/files.h"
#include "base/try.h"
#include "browser/gtk/extensions/extension_runtime.h"
#include "browser/gtk/page_context.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

namespace {

// True on the thread that runs (or may run) the default main context, where GTK lives.
bool onMainContextThread() {
  if (!g_main_context_acquire(nullptr)) {
    return false;
  }
  g_main_context_release(nullptr);
  return true;
}

}  // namespace

WebKitHostModule::~WebKitHostModule() {
  dropStartedPageProcess();
}

Result<std::unique_ptr<Host>> WebKitHostModule::New(NativeWindow parent,
                                                    const std::filesystem::path& dataDir,
                                                    EventCallback callback) {
  if (parent == nullptr) {
    return Error("browser parent window is not ready");
  }
  if (!GTK_IS_WINDOW(parent)) {
    return Error("browser parent window is invalid");
  }
  if (!onMainContextThread()) {
    return Error("browser.New must run on the parent window's UI thread");
  }
  PEMBREL_ASSIGN_OR_RETURN(GObjectPtr<WebKitWebContext> context, preparedContext(dataDir));
  PEMBREL_ASSIGN_OR_RETURN(
      std::unique_ptr<WebKitHost> host,
      WebKitHost::create(GTK_WINDOW(parent), std::move(context), std::move(callback)));
  return std::unique_ptr<Host>(std::move(host));
}

Result<GObjectPtr<WebKitWebContext>> WebKitHostModule::regularContext(
    const std::filesystem::path& dataDir) {
  if (const auto known = contexts_.find(dataDir); known != contexts_.end()) {
    return GObjectPtr<WebKitWebContext>(WEBKIT_WEB_CONTEXT(g_object_ref(known->second.get())));
  }
  PEMBREL_ASSIGN_OR_RETURN(GObjectPtr<WebKitWebContext> context, newProfileContext(dataDir));
  contexts_[dataDir].reset(WEBKIT_WEB_CONTEXT(g_object_ref(context.get())));
  extensions::ExtensionRuntime::install(context.get(), dataDir)
      .setPrivateExtensions(privateSessions<Tab>().allowedExtensions());
  return context;
}

Result<GObjectPtr<WebKitWebContext>> WebKitHostModule::preparedContext(
    const std::filesystem::path& dataDir) {
  if (!dataDir.is_absolute()) {
    return Error("browser data directory must be absolute");
  }
  PEMBREL_TRY(makePrivateFolder(dataDir));
  return regularContext(dataDir);
}

void WebKitHostModule::Prepare(const std::filesystem::path& dataDir) {
  if (!onMainContextThread()) {
    return;
  }
  if (Result<GObjectPtr<WebKitWebContext>> context = preparedContext(dataDir)) {
    startPageProcess(context.value().get());
  }
}

GObjectPtr<WebKitWebsiteDataManager> WebKitHostModule::websiteData(
    const std::filesystem::path& dataDir) {
  if (!onMainContextThread()) {
    return nullptr;
  }
  Result<GObjectPtr<WebKitWebContext>> context = preparedContext(dataDir);
  if (!context) {
    return nullptr;
  }
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(context.value().get());
  return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(data)));
}

EngineInfo WebKitHostModule::Engine() const {
  EngineInfo info;
  info.Name = "WebKitGTK";
  info.Engine = info.Name + " " + std::to_string(webkit_get_major_version()) + "." +
                std::to_string(webkit_get_minor_version()) + "." +
                std::to_string(webkit_get_micro_version());
  info.System = "Linux";
  // The engine has no prompt of its own; the browser asks (permission_prompts.h).
  info.Prompter = "Pembrel";
  // Linux has no system-wide switch for camera and microphone, and the browser sets itself as
  // the default with xdg-settings rather than sending the user to the system's settings.
  info.SystemGrantsDevices = false;
  info.DefaultBrowserInSettings = false;
  return info;
}

void WebKitHostModule::SetPrivateExtensions(std::vector<PrivateExtension> extensions) {
  // Private tabs run the allowed extensions of the regular profile (their storage and
  // background pages are shared with it); the sessions' own data stays in memory.
  for (const auto& [dataDir, context] : contexts_) {
    if (auto* runtime = extensions::ExtensionRuntime::of(context.get())) {
      runtime->setPrivateExtensions(extensions);
    }
  }
  privateSessions<Tab>().setAllowedExtensions(std::move(extensions));
}

void WebKitHostModule::CleanPrivateProfiles(const std::filesystem::path&) {
  // Private sessions live in memory only (ephemeral engine contexts): nothing is left behind.
}

}  // namespace pembrel::browser::gtk
