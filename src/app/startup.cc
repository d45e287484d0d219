// Binding windows, starting their hosts, the first window's restore step, second launches and
// the end of the process.

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/app.h"
#include "app/engine_name.h"
#include "app/host_setup.h"
#include "app/window_options.h"

namespace pembrel::app {

namespace {

// The longest the first window's front end waits for the first page: a slow site must not keep
// the window empty.
constexpr std::chrono::milliseconds kFrontEndWaitLimit{2000};

}  // namespace

void App::openFirstWindow(const std::string& title) {
  shell::WindowOptions options = browserWindowOptions(state.Settings, title);
  // A site app's window is laid out unlike the browser's, so its page cannot be placed before
  // its front end has loaded.
  if (!isSiteApp()) {
    // Unreadable insets are only a hint lost: the defaults place the page meanwhile.
    pageArea_.insetsStored = store->Load("page-area", pageArea_.insets).ok();
    lifecycle_.frontEndAddress = std::exchange(options.url, std::string());
  }
  window = &app->createWindow(options);
  bindWindow();
}

void App::bindWindow() {
  owner().windowList().windows.push_back(this);
  windowID = window->id();
  const std::weak_ptr<App> self = weak_from_this();
  // Window events arrive on the main thread; their work runs after the shell's handler returns.
  const auto queued = [self](std::function<void(App&)> step) {
    return [self, step = std::move(step)] {
      if (const std::shared_ptr<App> alive = self.lock()) {
        alive->later(step);
      }
    };
  };
  // A page (re)load of the front end starts from nothing: the next publication is whole.
  window->on(shell::WindowEvent::Ready, queued([](App& ready) {
               ready.publisher.restart();
               ready.start();
               ready.lifecycle_.frontEndListening = true;
               for (const std::string& action : std::exchange(ready.lifecycle_.heldShortcuts, {})) {
                 ready.sendEvent("browser:shortcut", action);
               }
               // A page may have asked its question before the front end listened.
               if (!ready.permissionPrompts_.open().empty()) {
                 ready.sendPermissionPrompts();
               }
             }));
  window->on(shell::WindowEvent::Resized, queued([](App& resized) {
               resized.followWindowByInsets();
               resized.saveWindow();
               resized.schedulePersist();
             }));
  for (const shell::WindowEvent event :
       {shell::WindowEvent::Maximised, shell::WindowEvent::Unmaximised,
        shell::WindowEvent::Restored, shell::WindowEvent::Fullscreen,
        shell::WindowEvent::Unfullscreen}) {
    window->on(event, queued([](App& changed) {
                 changed.followWindowByInsets();
                 changed.updateWindowState();
               }));
  }
  window->setClosingHook([self] {
    if (const std::shared_ptr<App> alive = self.lock()) {
      alive->closing();
    }
  });
}

void App::closing() {
  saveWindow();
  cancelWindowExtensions();
  App& rootApp = owner();
  if (rootApp.windowList().windows.size() < 2) {
    // The last window: the application quits after this and the shutdown hook saves again.
    persist();
    if (host) {
      host->Close();
    }
  } else {
    std::erase(rootApp.windowList().windows, this);
    rootApp.windowList().windows.front()->persist();
    lifecycle_.shuttingDown = true;
    if (host) {
      host->Close();
    }
    saving_.timer.reset();
    tabLifecycle_.timers.clear();
    // Dropped later, once this hook and whatever is running around it have returned.
    if (this != &rootApp) {
      rootApp.later([child = this](App& keeper) { keeper.release(child); });
    }
  }
  window = nullptr;
}

void App::start() {
  if (lifecycle_.started) {
    return;
  }
  lifecycle_.started = true;
  if (lifecycle_.shuttingDown || !window) {
    return;
  }
  Result<std::unique_ptr<browser::Host>> created =
      hosts.New(window->nativeHandle(), profileDir, [this](const browser::Event& event) {
        // The first page's process has started and is showing it (or the load ended early):
        // the front end's process no longer competes with its start.
        if (event.Type == "navigation-committed" || event.Type == "navigation-completed") {
          placePageByInsets();
          loadFrontEnd();
        }
        browserEvent(event);
      });
  if (!created) {
    state.StorageError = engineName(hosts) + " could not start: " + created.error().message();
    emit();
    return;
  }
  host = std::move(created.value());
  host->SetPermissions(permissions(state.Settings));
  host->SetShortcuts(chordMap(state.Shortcuts));
  if (!isSiteApp()) {
    hosts.SetPrivateExtensions(
        privateExtensions(state.Extensions, owner().profileDir / "Extensions"));
  }
  // Values the front end reported before the host existed.
  host->SetBounds(pageArea_.bounds);
  (void)host->SetChromeRegions(pageArea_.chromeRegions);
  (void)host->SetDownloadDirectory(state.Settings.DownloadDirectory);
  // Only the active tab gets a view; every other restored tab waits until it is selected.
  (void)activate(state.ActiveID);
  std::vector<std::function<void()>> ready = std::move(lifecycle_.onReady);
  lifecycle_.onReady.clear();
  for (const std::function<void()>& action : ready) {
    action();
  }
  emit();
  if (window) {
    window->show();
  }
}

void App::restoreFirstWindow(const std::vector<std::string>& arguments) {
  if (lifecycle_.restored) {
    return;
  }
  lifecycle_.restored = true;
  start();
  openArguments(arguments);
  loadFrontEndAfterFirstPage();
  if (isSiteApp()) {
    return;
  }
  model::Session session;
  if (store->Load("session", session)) {
    for (const model::WindowSession& saved : session.Windows) {
      newWindow(saved);
    }
  }
  autoUpdate();
}

void App::placePageByInsets() {
  if (pageArea_.reported || isSiteApp() || !window) {
    return;
  }
  pageArea_.byInsets = true;
  pageArea_.bounds = boundsWithin(window->size(), pageArea_.insets);
  if (host) {
    host->SetBounds(pageArea_.bounds);
  }
}

void App::followWindowByInsets() {
  if (pageArea_.byInsets) {
    placePageByInsets();
  }
}

void App::loadFrontEndAfterFirstPage() {
  if (lifecycle_.frontEndAddress.empty()) {
    return;
  }
  if (!host || tabLifecycle_.loaded.empty()) {
    loadFrontEnd();
    return;
  }
  lifecycle_.frontEndWait = app->startTimer(kFrontEndWaitLimit, [this] { loadFrontEnd(); });
}

void App::loadFrontEnd() {
  if (lifecycle_.frontEndAddress.empty()) {
    return;
  }
  lifecycle_.frontEndWait.reset();
  const std::string address = std::exchange(lifecycle_.frontEndAddress, std::string());
  if (window) {
    window->setUrl(address);
  }
}

void App::secondLaunch(const std::vector<std::string>& arguments) {
  later([arguments](App& rootApp) {
    const auto open =
        std::find_if(rootApp.windowList().windows.begin(), rootApp.windowList().windows.end(),
                     [](const App* candidate) {
                       return !candidate->lifecycle().shuttingDown && candidate->window;
                     });
    if (open == rootApp.windowList().windows.end()) {
      return;
    }
    App& chosen = **open;
    chosen.openArguments(arguments);
    if (chosen.window) {
      chosen.window->show();
      chosen.window->restore();
      chosen.window->focus();
    }
  });
}

void App::quitting() {
  stopUpdates();
  if (!windowList_.windows.empty()) {
    windowList_.windows.front()->persist();
  }
  for (App* open : windowList_.windows) {
    open->shutdown();
  }
  // The program ends after this: the last save must be on disk first.
  waitForSaves();
}

}  // namespace pembrel::app
