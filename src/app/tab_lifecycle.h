#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/state.h"
#include "shell/shell.h"

namespace pembrel::app {

// A pending timed unload of one tab.
struct ScheduledUnload {
  std::unique_ptr<shell::Timer> timer;
  Time at;
};

// Where a window's tabs stand apart from their records: which have a live view in the host,
// which were closed recently, and which are due to unload. Main thread only.
struct TabLifecycle {
  static constexpr size_t kClosedKept = 20;

  // Keeps a closed tab for reopening; the oldest go beyond `kClosedKept`.
  void remember(model::Tab tab) {
    closed.push_back(std::move(tab));
    if (closed.size() > kClosedKept) {
      closed.erase(closed.begin(), closed.end() - kClosedKept);
    }
  }

  std::set<std::string> loaded;                   // tabs with a live view in this window's host
  std::vector<model::Tab> closed;                 // recently closed tabs, newest last
  std::map<std::string, ScheduledUnload> timers;  // tab ID -> pending timed unload
};

}  // namespace pembrel::app
