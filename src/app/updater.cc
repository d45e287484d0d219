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

// The first check waits 1.5 seconds after autoUpdate. Later rounds start an hour after the
// previous one ended, not at fixed times.
constexpr std::chrono::milliseconds kFirstRound{1500};
constexpr std::chrono::hours kBetweenRounds{1};

// The check's answer for the front end, printed as it is built.
Result<update::SelfUpdateResponse> checkWith(update::Updater& updater,
                                             std::string_view updateReady) {
  // Blocks until the update service has answered, and is called from the automatic round's own
  // thread as well as from CheckUpdates.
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
  // Created hidden; ShowUpdateAvailableDialog shows it.
  options.hidden = true;
  options.url = "/?window=update";
  options.background = {0, 0, 0, 0};
  return options;
}

}  // namespace

std::string App::GetCurrentVersion() {
  return std::string(programVersion());
}

Result<update::SelfUpdateResponse> App::CheckUpdates() {
  // The window state is read inside invokeSync and copied out; the check itself then runs on the
  // calling thread.
  const std::string ready = shell::invokeSync(*app, [this] { return owner().state.UpdateReady; });
  return checkWith(*selfUpdate_.manualUpdater(), ready);
}

update::SelfUpdateResult App::DoUpdate(const std::string& address,
                                       const std::string& signatureAddress) {
  // Shared with the automatic round, so a manual and an automatic install never run at the same
  // time. It is held for the whole download.
  std::lock_guard lock(update::updateLock());
  // Holding this pointer keeps the updater alive through the download, and the same object must
  // later tell whether the failure was its own cancellation.
  const std::shared_ptr<update::Updater> current = selfUpdate_.manualUpdater();
  const Status done = current->DoSelfUpdate(
      selfUpdate_.downloadClient, selfUpdate_.executable, address, signatureAddress,
      [this](double fraction) { sendUpdateProgress(fraction); });
  update::printLine(std::string("Returning result: ") + (done ? "true" : "false") + " " +
                    (done ? "" : done.error().message()));
  update::SelfUpdateResult result;
  if (done) {
    // Exactly one outcome is filled in: success, cancellation or an error text. A cancelled
    // download therefore carries no error.
    result.Successful = true;
  } else if (current->cancelledBy(done.error())) {
    result.Cancelled = true;
  } else {
    result.Error = done.error().message();
  }
  return result;
}

void App::CancelUpdate() {
  selfUpdate_.cancelManual();
}

Status App::RestartApp() {
  update::printLine("Restarting self");
  // Checked before anything changes, so a refused restart leaves the app running with no restart
  // requested.
  if (selfUpdate_.executable.empty()) {
    return Error("Pembrel could not find its own program file to start again.");
  }
  selfUpdate_.restartRequested = true;
  // Quitting runs the shutdown hook, which saves every window; the new program starts after.
  shell::Application* application = app;
  // Posted so that this call can return its answer before the app quits. The lambda holds the
  // application pointer, not this App.
  application->post([application] { application->quit(); });
  return {};
}

void App::ShowUpdateAvailableDialog() {
  shell::invokeSync(*app, [this] {
    update::printLine("Update available dialog");
    if (selfUpdate_.stopped()) {
      return;
    }
    if (selfUpdate_.window && selfUpdate_.window->isVisible()) {
      update::printLine("Update window is visible, dont' show");
      return;
    }
    // A window that exists but is hidden is reused; only a closed one is created again.
    if (!selfUpdate_.window) {
      selfUpdate_.window = &app->createWindow(updateWindowOptions());
      selfUpdate_.window->setClosingHook([self = weak_from_this()] {
        update::printLine("Closing update window");
        if (const std::shared_ptr<App> alive = self.lock()) {
          // The pointer does not own the window, so it must be cleared on closing or the next call
          // would use a destroyed window. The hook holds the App weakly because it must not keep
          // it alive.
          alive->selfUpdate().window = nullptr;
        }
      });
    }
    if (!selfUpdate_.window->isVisible()) {
      selfUpdate_.window->show();
    }
  });
}

void App::sendUpdateProgress(double fraction) {
  // Progress can come from the automatic round's thread, so the window is looked up only inside
  // the deferred call, when it may already be closed. A fraction of 0.25 is sent as 25.
  later([percent = fraction * 100](App& self) {
    if (self.selfUpdate().window) {
      self.selfUpdate().window->emit("UpdateDownloadProgress", percent);
    }
  });
}

void App::setUpdateReady(const std::string& version) {
  App& rootApp = owner();
  // Every window holds its own copy of the ready version, so each one that is not shutting down is
  // updated and told.
  for (App* open : rootApp.windowList().windows) {
    if (!open->lifecycle().shuttingDown) {
      open->state.UpdateReady = version;
      open->emit();
    }
  }
}

void App::autoUpdate() {
  // A second call does nothing, so there is one timer and one chain of rounds.
  if (isSiteApp() || selfUpdate_.automatic) {
    return;
  }
  selfUpdate_.automatic = std::make_unique<AutomaticUpdate>(selfUpdate_.service);
  selfUpdate_.automatic->timer = app->startTimer(kFirstRound, [this] { automaticRound(); });
}

void App::automaticRound() {
  AutomaticUpdate& automatic = *selfUpdate_.automatic;
  // Schedules the following round. It captures nothing, so it can be copied into the thread, and
  // it tests for a stop again because one may have come while the round ran.
  const auto next = [](App& self) {
    if (!self.selfUpdate().stopped() && self.selfUpdate().automatic) {
      self.selfUpdate().automatic->timer =
          self.app->startTimer(kBetweenRounds, [&self] { self.automaticRound(); });
    }
  };
  // An installed update waits for the restart: nothing to ask the service until then.
  if (!state.UpdateReady.empty() || selfUpdate_.stopped()) {
    next(*this);
    return;
  }
  if (automatic.round.joinable()) {
    // Assigning to a `std::thread` that is still joinable would end the program, so the old one is
    // joined first. The wait is short, as posting the result was that thread's last step.
    automatic.round.join();  // the last round has ended: it scheduled this one
  }
  automatic.round =
      std::thread([this, self = weak_from_this(), next, updaterOfRound = automatic.updater,
                   client = selfUpdate_.downloadClient, program = selfUpdate_.executable] {
        // Stays empty when the check fails, finds nothing to update or the install fails. Each of
        // these just leads to another try in the next round.
        std::optional<std::string> installed;
        Result<update::SelfUpdateResponse> checked = checkWith(*updaterOfRound, "");
        if (checked && checked.value().ShouldUpdate) {
          // Taken only for the install; the check before it does not hold up a manual update.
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
            // Runs after setUpdateReady, and after failures too, so the chain of rounds goes on;
            // once a version is ready, later rounds only reschedule themselves.
            next(*alive);
          }
        });
      });
}

void App::stopUpdates() {
  // Comes first, so that a round ending during the shutdown finds updates stopped and does not set
  // a new timer.
  selfUpdate_.stop();
  if (selfUpdate_.automatic) {
    // Cancels a download that may be running in the round's thread; dropping the timer then stops
    // a round that has not begun.
    selfUpdate_.automatic->updater->Cancel();
    selfUpdate_.automatic->timer.reset();
  }
  // The shell destroys its windows next; progress that arrives later has no window to go to.
  selfUpdate_.window = nullptr;
}

}  // namespace pembrel::app
