#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/automatic_update.h"
#include "shell/shell.h"
#include "update/updater.h"

namespace pembrel::app {

// The self-update of the root window: where updates come from, the program they replace, the
// manual update's Updater, the automatic update and the update window. `manualUpdater` and
// `cancelManual` may be called from any thread (bound methods run on workers); the other members
// are set at start-up or touched on the main thread only.
class SelfUpdate {
 public:
  // The manual update's Updater; a fresh one after a cancelled update, unless updates stopped.
  std::shared_ptr<update::Updater> manualUpdater();
  // Cancels the running manual update, if any.
  void cancelManual();
  // The program is ending: cancels the manual update and makes no fresh one after.
  void stop();
  bool stopped();

  update::Client downloadClient;              // fetches the release file
  update::Service service;                    // where updates come from and who signs them
  std::filesystem::path executable;           // the running program, which an update replaces
  std::atomic<bool> restartRequested{false};  // start the program again after shutdown
  shell::Window* window = nullptr;            // the update window while it exists
  std::unique_ptr<AutomaticUpdate> automatic;

 private:
  std::mutex mutex_;
  std::shared_ptr<update::Updater> manual_;
  bool stopped_ = false;
};

}  // namespace pembrel::app
