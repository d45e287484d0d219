#include "app/entry.h"

#include "app/app.h"
#include "app/bindings.h"
#include "app/extension_manage.h"
#include "app/favicons.h"
#include "app/log.h"
#include "base/files.h"
#include "model/state.h"
#include "model/store.h"
#include "update/restart.h"

namespace pembrel::app {

namespace {

int fatal(const Error& error) {
  logError(error.message());
  return 1;
}

// A site app is one website in a window of its own, without the sidebar.
void applySiteApp(const AppManifest& manifest, model::State& state) {
  state.Packaged = true;
  model::Tab tab = model::NewTab(manifest.URL, false);
  state.ActiveID = tab.ID;
  state.Tabs = {std::move(tab)};
  state.Settings.SidebarVisible = false;
}

}  // namespace

int runBrowser(Platform& platform) {
  Result<std::filesystem::path> root = dataRoot(platform.environment);
  if (!root) {
    return fatal(root.error());
  }
  Result<std::optional<AppManifest>> manifest = loadManifest(platform.executable);
  if (!manifest) {
    return fatal(manifest.error());
  }
  const Folders folder = folders(root.value(), manifest.value());
  const std::string displayName = manifest.value() ? manifest.value()->Name : kProductName;

  if (Status made = makePrivateFolder(folder.store); !made) {
    return fatal(made.error());
  }
  auto store = std::make_shared<model::Store>(folder.store);
  model::Restored restored = store->Restore();
  if (restored.error) {
    restored.state.StorageError = restored.error->message();
  }
  if (manifest.value()) {
    applySiteApp(*manifest.value(), restored.state);
  }

  // Declared before the controller so that it outlives it: the controller's timers and host
  // belong to the application's loop.
  std::unique_ptr<shell::Application> application;
  auto controller = std::make_shared<App>(nullptr, *platform.hosts, store, folder.profileDir,
                                          std::move(restored.state));
  controller->manifest = manifest.value();
  controller->faviconDir = folder.favicons;
  controller->desktop = platform.desktop;
  controller->selfUpdate().service = platform.updateService;
  controller->selfUpdate().downloadClient = platform.updateService.client;
  controller->selfUpdate().executable = platform.executable;

  shell::ApplicationOptions options;
  options.name = displayName;
  options.description = "A tiny browser for Windows";
  options.icon = platform.icon;
  options.service = std::make_shared<Bindings>(controller);
  options.files = platform.frontEnd;
  options.handler = faviconRoute(folder.favicons);
  options.webViewDataFolder = folder.shell;
  options.logLevel = shell::LogLevel::Warning;
  options.quitOnLastWindowClosed = true;
  const std::weak_ptr<App> weakRoot = controller;
  if (!controller->isSiteApp()) {
    // Only once this process is the browser's one instance: a second launch must not delete
    // what the running one is using.
    options.onStartup = [hosts = platform.hosts, profileDir = folder.profileDir] {
      hosts->CleanPrivateProfiles(profileDir);
      cleanExtensionFolders(profileDir);
    };
  }
  options.onShutdown = [weakRoot] {
    if (const std::shared_ptr<App> rootApp = weakRoot.lock()) {
      rootApp->quitting();
    }
  };
  // Runs once the instance is free again, so the new program becomes the running one.
  options.afterShutdown = [weakRoot, &platform] {
    const std::shared_ptr<App> rootApp = weakRoot.lock();
    if (rootApp && rootApp->selfUpdate().restartRequested) {
      (void)update::startNewInstance(platform.executable, platform.arguments);
    }
  };
  options.instanceID = instanceID(platform.environment, root.value(), manifest.value());
  options.onSecondLaunch = [weakRoot](std::vector<std::string> arguments, std::string) {
    if (const std::shared_ptr<App> rootApp = weakRoot.lock()) {
      rootApp->secondLaunch(arguments);
    }
  };
  application = platform.makeApplication(std::move(options), folder.profileDir);
  controller->app = application.get();

  // The engine starts its first page process first, so that the process starts while the first
  // window is made; that window then opens its pages, and its front end loads once the first
  // page is on its way (the front end asks for the state once it is ready, so nothing here waits
  // for it). Posted work runs once the loop runs, which a second launch never does: it hands its
  // arguments over and ends.
  application->post(
      [&platform, profileDir = controller->profileDir] { platform.hosts->Prepare(profileDir); });
  application->post([weakRoot, displayName, arguments = platform.arguments] {
    if (const std::shared_ptr<App> rootApp = weakRoot.lock()) {
      rootApp->openFirstWindow(displayName);
      rootApp->restoreFirstWindow(arguments);
    }
  });
  const Status ran = application->run();
  controller.reset();
  if (!ran) {
    return fatal(ran.error());
  }
  return 0;
}

}  // namespace pembrel::app
