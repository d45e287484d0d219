#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/cancellation.h"
#include "extension/download.h"
#include "model/state.h"

namespace pembrel::app {

class App;

// An extension prepared for installation that waits for the user's review.
struct PendingExtension {
  const App* window = nullptr;   // the window that prepared it; its closing cancels it
  std::filesystem::path folder;  // the staging folder
  model::Extension record;       // the record to add on success
  bool file = false;             // from a local file or folder rather than the store
};

// Extension installs and the engine's extension calls as one window's controller runs them.
// Main thread only, apart from `startThread`, `browserTimeout` and `storeTransport`, which are
// set before the window starts and only read after.
struct ExtensionInstalls {
  // Root only: review token -> the installation waiting for the user.
  std::map<std::string, PendingExtension> pending;
  // The preparation this window runs, ended when the window closes.
  std::shared_ptr<CancellationToken> preparing;
  bool checked = false;                             // root only: the start-up check has begun
  std::chrono::milliseconds browserTimeout{60000};  // how long an engine extension call may take
  // How packages reach the store's update service; none is the system's way. Only tests set it,
  // to route the service's host names to a server of their own.
  std::optional<extension::Transport> storeTransport;
  // Root only: starts work that waits for the engine on a thread of its own; tests run it when
  // they choose.
  std::function<void(std::function<void()>)> startThread = [](std::function<void()> work) {
    std::thread(std::move(work)).detach();
  };
};

}  // namespace pembrel::app
