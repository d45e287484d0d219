#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data_root.h"
#include "browser/host.h"
#include "shell/desktop_integration.h"
#include "shell/shell.h"
#include "update/updater.h"

namespace pembrel::app {

// What the process entry needs from the platform it runs on.
struct Platform {
  // Makes the desktop application shell (GTK on Linux, Win32 on Windows). The pages' engine
  // profile is `profileDir`; a platform may let the front end's views share its data store.
  std::function<std::unique_ptr<shell::Application>(shell::ApplicationOptions,
                                                    const std::filesystem::path& profileDir)>
      makeApplication;
  browser::HostModule* hosts = nullptr;
  Environment environment;
  // The running program; a site app keeps its manifest beside it.
  std::filesystem::path executable;
  // The command-line arguments after the program path.
  std::vector<std::string> arguments;
  std::string icon;              // the program's logo as PNG bytes
  shell::AssetHandler frontEnd;  // the front end's files carried inside the program
  // The desktop: opening files, launchers, the default browser.
  std::shared_ptr<shell::DesktopIntegration> desktop;
  // Where updates come from and who signs them.
  update::Service updateService = update::builtInService();
};

// Runs the browser until it quits: finds the data, restores the state, opens the first window
// and runs the shell. Returns the process's exit status; a fatal problem is logged.
int runBrowser(Platform& platform);

}  // namespace pembrel::app
