/*
 * Sets up and tears down a window's controller, looks up its tabs, and queues work that must not
 * keep a closed window alive.
 */
#include "app/app.h"

#include <algorithm>

#include "app/automatic_update.h"
#include "model/operations.h"

namespace pembrel::app {

App::App(shell::Application* application, browser::HostModule& hostModule,
         std::shared_ptr<model::Store> profileStore, std::filesystem::path profileFolder,
         model::State initial)
    : app(application),
      state(std::move(initial)),
      store(std::move(profileStore)),
      profileDir(std::move(profileFolder)),
      hosts(hostModule) {}

App::~App() {
  if (host) {
    host->Close();
  }
}

model::Tab* App::findTab(std::string_view id) {
  const int index = model::Index(state, id);
  return index < 0 ? nullptr : &state.Tabs[static_cast<size_t>(index)];
}

void App::later(std::function<void(App&)> work) {
  // The weak reference is empty until a shared_ptr owns the controller, so work queued from the
  // constructor would be dropped silently.
  app->post([self = weak_from_this(), work = std::move(work)] {
    if (const std::shared_ptr<App> alive = self.lock()) {
      work(*alive);
    }
  });
}

// Matches by address; dropping the list's reference may destroy the child at once.
void App::release(const App* child) {
  std::erase_if(windowList_.children,
                [child](const std::shared_ptr<App>& held) { return held.get() == child; });
}

}  // namespace pembrel::app
