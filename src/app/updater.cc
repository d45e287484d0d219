// The self-update as the front end drives it: the check, the manual download and install, its
// cancellation, the restart into the new program, the update window and the automatic update.

#include <cstdio>

#include "app/app.h"
#include "app/automatic_update.h"
#include "app/data_root.h"
#include "base/version.h"
#include "update/version.h"

namespace pembrel::app {

namespace {

constexpr std::chrono::milliseconds kFirstRound{1500};
constexpr std::chrono::hours kBetweenRounds{1};

// The check's answer for the front end, printed as it is built.
Result<update::SelfUpdateResponse> checkWith(update::Updater& updater,
                                             std::string_view updateReady) {
  Result<update::ServerVersionResponse> latest = updater.CheckForUpdate();
  if (!latest) {
    update::printLine("Error checking for updates: " + latest.error().message());
    return latest.error();
  }
  update::SelfUpdateResponse response =
      update::makeResponse(latest.value(), programVersion(), updateReady);
  update::printLine("Got URL: " + response.URL);
  update::printLine("Got binary signature URL: " + response.BinarySignatureURL);
  return response;
}

shell::WindowOptions updateWindowOptions() {
  shell::WindowOptions options;
  options.name = "update";
  options.title = kProductName;
  options.width = 400;
  options.height = 140;
  options.resizable = false;
  options.frameless = true;
  options.hidden = true;
  options.url = "/?window=update";
  options.background = {0, 0, 0, 0};
  return options;
}

}  // namespace

std::string App::GetCurrentVersion() {
  return std::string(programVersion());
}

std::shared_ptr<update::Updater> App::manualUpdater() {
  std::lock_guard lock(updaterMutex_);
  // A cancelled update ends that download only: the next one gets a fresh cancellation, unless
  // the program is ending.
  if (!updater || (updater->cancelled() && !updatesStopped_)) {
    updater = std::make_shared<update::Updater>(updateService);
  }
  return updater;
}

Result<update::SelfUpdateResponse> App::CheckUpdates() {
  const std::string ready = shell::invokeSync(*app, [this] { return owner().state.UpdateReady; });
  return checkWith(*manualUpdater(), ready);
}

update::SelfUpdateResult App::DoUpdate(const std::string& address,
                                       const std::string& signatureAddress) {
  std::lock_guard lock(update::updateLock());
  const std::shared_ptr<update::Updater> current = manualUpdater();
  const Status done =
      current->DoSelfUpdate(downloadClient, executable, address, signatureAddress,
                            [this](double fraction) { sendUpdateProgress(fraction); });
  update::printLine(std::string("Returning result: ") + (done ? "true" : "false") + " " +
                    (done ? "" : done.error().message()));
  update::SelfUpdateResult result;
  if (done) {
    result.Successful = true;
  } else if (current->cancelledBy(done.error())) {
    result.Cancelled = true;
  } else {
    result.Error = done.error().message();
  }
  return result;
}

void App::CancelUpdate() {
  std::lock_guard lock(updaterMutex_);
  if (updater) {
    updater->Cancel();
  }
}

Status App::RestartApp() {
  update::printLine("Restarting self");
  if (executable.empty()) {
    return Error("Pembrel could not find its own program file to start again.");
  }
  restartRequested = true;
  // Quitting runs the shutdown hook, which saves every window; the new program starts after.
  shell::Application* application = app;
  application->post([application] { application->quit(); });
  return {};
}

void App::ShowUpdateAvailableDialog() {
  shell::invokeSync(*app, [this] {
    update::printLine("Update available dialog");
    if (updatesStopped_) {
      return;
    }
    if (updateWindow && updateWindow->isVisible()) {
      update::printLine("Update window is visible, dont' show");
      return;
    }
    if (!updateWindow) {
      updateWindow = &app->createWindow(updateWindowOptions());
      updateWindow->setClosingHook([self = weak_from_this()] {
        update::printLine("Closing update window");
        if (const std::shared_ptr<App> alive = self.lock()) {
          alive->updateWindow = nullptr;
        }
      });
    }
    if (!updateWindow->isVisible()) {
      updateWindow->show();
    }
  });
}

void App::sendUpdateProgress(double fraction) {
  later([percent = fraction * 100](App& self) {
    if (self.updateWindow) {
      self.updateWindow->emit("UpdateDownloadProgress", percent);
    }
  });
}

void App::setUpdateReady(const std::string& version) {
  App& rootApp = owner();
  for (App* open : rootApp.windows) {
    if (!open->shuttingDown) {
      open->state.UpdateReady = version;
      open->emit();
    }
  }
}

void App::autoUpdate() {
  if (isSiteApp() || automaticUpdate) {
    return;
  }
  automaticUpdate = std::make_unique<AutomaticUpdate>(updateService);
  automaticUpdate->timer = app->startTimer(kFirstRound, [this] { automaticRound(); });
}

void App::automaticRound() {
  AutomaticUpdate& automatic = *automaticUpdate;
  const auto next = [](App& self) {
    if (!self.updatesStopped_ && self.automaticUpdate) {
      self.automaticUpdate->timer =
          self.app->startTimer(kBetweenRounds, [&self] { self.automaticRound(); });
    }
  };
  // An installed update waits for the restart: nothing to ask the service until then.
  if (!state.UpdateReady.empty() || updatesStopped_) {
    next(*this);
    return;
  }
  if (automatic.round.joinable()) {
    automatic.round.join();  // the last round has ended: it scheduled this one
  }
  automatic.round =
      std::thread([this, self = weak_from_this(), next, updaterOfRound = automatic.updater,
                   client = downloadClient, program = executable] {
        std::optional<std::string> installed;
        Result<update::SelfUpdateResponse> checked = checkWith(*updaterOfRound, "");
        if (checked && checked.value().ShouldUpdate) {
          std::lock_guard lock(update::updateLock());
          const Status done = updaterOfRound->DoSelfUpdate(
              client, program, checked.value().URL, checked.value().BinarySignatureURL,
              [this](double fraction) { sendUpdateProgress(fraction); });
          if (done) {
            installed = checked.value().LatestVersion;
          }
        }
        app->post([self, next, installed] {
          if (const std::shared_ptr<App> alive = self.lock()) {
            if (installed) {
              alive->setUpdateReady(*installed);
            }
            next(*alive);
          }
        });
      });
}

void App::stopUpdates() {
  {
    std::lock_guard lock(updaterMutex_);
    updatesStopped_ = true;
    if (updater) {
      updater->Cancel();
    }
  }
  if (automaticUpdate) {
    automaticUpdate->updater->Cancel();
    automaticUpdate->timer.reset();
  }
  // The shell destroys its windows next; progress that arrives later has no window to go to.
  updateWindow = nullptr;
}

}  // namespace pembrel::app
