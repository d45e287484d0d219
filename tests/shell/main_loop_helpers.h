#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace pembrel::shell::gtk::testing {

// Runs the main context until `done` holds or `limit` has passed; answers whether it holds.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
    }
  }
  return true;
}

// Runs the main context for `duration`, whatever happens.
inline void spinFor(std::chrono::milliseconds duration) {
  spinUntil([] { return false; }, duration);
}

}  // namespace pembrel::shell::gtk::testing
