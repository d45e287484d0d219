#pragma once

// Engine extension operations answer through a callback on the main thread; the controller's
// extension work waits for that answer on its own thread.

#include <memory>

#include "app/app.h"
#include "app/engine_name.h"
#include "app/text_slot.h"

namespace pembrel::app {

template <typename T>
Result<T> App::awaitBrowser(
    std::function<Status(browser::Host&, std::function<void(Result<T>)>)> operation) {
  const auto slot = std::make_shared<AnswerSlot<Result<T>>>();
  std::chrono::milliseconds timeout{};
  const Status asked = shell::invokeSync(*app, [&]() -> Status {
    App& rootApp = owner();
    timeout = rootApp.extensionInstalls().browserTimeout;
    // Extensions live in the engine profile that every window shares, so any window's host
    // serves when this one has none.
    browser::Host* chosen = host && !lifecycle_.shuttingDown ? host.get() : nullptr;
    for (App* other : rootApp.windowList().windows) {
      if (!chosen && other->host && !other->lifecycle().shuttingDown) {
        chosen = other->host.get();
      }
    }
    if (!chosen) {
      return Error(engineName(rootApp.hosts) + " is not ready");
    }
    return operation(*chosen, [slot](Result<T> answer) { slot->offer(std::move(answer)); });
  });
  if (!asked) {
    return asked.error();
  }
  if (std::optional<Result<T>> answer = slot->waitFor(timeout)) {
    return std::move(*answer);
  }
  return Error(engineName(hosts) + " did not respond");
}

}  // namespace pembrel::app
