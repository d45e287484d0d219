// Publication of a window's whole state to its front end, and the debounced save.

#include <algorithm>

#include "app/app.h"
#include "app/log.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

constexpr std::chrono::milliseconds kSaveDelay{250};

bool hasSavedPin(const model::State& state) {
  return std::any_of(state.Tabs.begin(), state.Tabs.end(), [](const model::Tab& tab) {
    return tab.Pinned && !tab.Private && !tab.URL.empty();
  });
}

}  // namespace

void App::emit() {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  if (app && window && !lifecycle_.shuttingDown) {
    window->emit("browser:state", publisher.next(state));
  }
}

model::State App::Snapshot(const shell::CallContext& context) {
  return shell::invokeSync(*app, [&] {
    // Through JSON, so that the copy has exactly the published form and shares nothing.
    model::State copy;
    // The state's own encoding always decodes.
    static_cast<void>(model::decodeJson(model::toJson(target(context).state), copy));
    return copy;
  });
}

void App::schedulePersist() {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  saving_.timer = app->startTimer(kSaveDelay, [this] {
    later([](App& self) {
      if (!self.lifecycle().shuttingDown) {
        self.persist();
      }
    });
  });
}

void App::persist() {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  App& rootApp = owner();
  // This window's tabs become the main session and every other live window one more window.
  model::Session session = model::PersistentSession(state);
  for (const App* other : rootApp.windowList().windows) {
    if (other == this || other->lifecycle().shuttingDown || other->isSiteApp()) {
      continue;
    }
    const model::Session theirs = model::PersistentSession(other->state);
    if (theirs.Tabs.empty() && !hasSavedPin(other->state)) {
      continue;
    }
    const model::Settings& settings = other->state.Settings;
    session.Windows.push_back(model::WindowSession{theirs.Tabs, theirs.ActiveID,
                                                   settings.WindowWidth, settings.WindowHeight,
                                                   settings.WindowMaximized});
  }
  if (!rootApp.saving().writer) {
    rootApp.saving().writer = std::make_unique<model::StoreWriter>(rootApp.store);
  }
  model::StoreWriter& writer = *rootApp.saving().writer;
  // The writer's thread reports a failure; the window hears of it on the main thread.
  model::PersistedRecords records = writer.take(state, std::move(session));
  if (pageArea_.reported && pageArea_.insetsStored && !isSiteApp()) {
    records.pageInsets = std::make_shared<const model::PageInsets>(pageArea_.insets);
  }
  writer.submit(std::move(records), [shell = app, self = weak_from_this()](const Status& saved) {
    if (saved) {
      return;
    }
    logError(saved.error().message());
    shell->post([self, message = saved.error().message()] {
      const std::shared_ptr<App> saver = self.lock();
      // Nothing else may change soon: show a new save error now.
      if (saver && saver->state.StorageError != message) {
        saver->state.StorageError = message;
        saver->emit();
      }
    });
  });
}

void App::waitForSaves() {
  if (const App& rootApp = owner(); rootApp.saving().writer) {
    rootApp.saving().writer->wait();
  }
}

void App::saveWindow() {
  if (!window || window->isMinimised() || window->isFullscreen()) {
    return;
  }
  state.Settings.WindowMaximized = window->isMaximised();
  if (!state.Settings.WindowMaximized) {
    const shell::Size size = window->size();
    state.Settings.WindowWidth = size.width;
    state.Settings.WindowHeight = size.height;
  }
}

void App::shutdown() {
  lifecycle_.shuttingDown = true;
  saving_.timer.reset();
  tabLifecycle_.timers.clear();
  floatingWatches_.clear();
  if (host) {
    host->Close();
  }
}

}  // namespace pembrel::app
