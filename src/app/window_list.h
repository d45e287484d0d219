#pragma once

#include <memory>
#include <vector>

#include "shell/shell.h"

namespace pembrel::app {

class App;

// One window's place among the browser's windows. The first window's controller is the root: it
// lists every window and owns the later ones' controllers; the others only know the root. Main
// thread only.
struct WindowList {
  App* root = nullptr;        // the root controller; none for the root itself
  std::vector<App*> windows;  // root only: every open window, the root included, oldest first
  std::vector<std::shared_ptr<App>> children;  // root only: the later windows' controllers
  shell::Window* makeAppWindow = nullptr;      // root only: the "Make an App" window, if open
};

}  // namespace pembrel::app
