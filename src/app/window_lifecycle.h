#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace pembrel::app {

// How far one window's controller has come: started, restored, or on its way out; and the work
// that waits for its host. Main thread only.
struct WindowLifecycle {
  bool started = false;                        // `start` has run
  bool restored = false;                       // the first window's restore step has run
  bool shuttingDown = false;                   // the window is closing or the process is ending
  std::vector<std::function<void()>> onReady;  // run once the host has started
  // The front end has announced itself; the shell drops the events sent to it before that.
  bool frontEndListening = false;
  // Shortcuts pressed in a page before then (the pages load while the front end still loads),
  // oldest first: they reach the front end once it listens.
  std::vector<std::string> heldShortcuts;
  // The first window is made without its front end: the address it loads once the first page
  // has loaded, empty once it has been asked to load; and the limit on that wait.
  std::string frontEndAddress;
  std::unique_ptr<shell::Timer> frontEndWait;
};

}  // namespace pembrel::app
