#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/site_app_manifest.h"
#include "base/error.h"

namespace pembrel::app {

inline constexpr const char* kProductName = "Pembrel";
inline constexpr const char* kInstanceID = "com.quorrel.Pembrel";

// What the process reads from its environment to find its data.
struct Environment {
  std::string dataDir;     // "PEMBREL_DATA_DIR"; empty when unset
  std::string configHome;  // "XDG_CONFIG_HOME" (on Windows "AppData"); empty when unset
  std::filesystem::path home;

  static Environment current();
};

// The data root: "PEMBREL_DATA_DIR" when set and not empty, else the user's configuration folder
// joined with "Pembrel". Always absolute and cleaned.
Result<std::filesystem::path> dataRoot(const Environment& environment);

// The folders of one run, derived from the data root and the site app, if any.
struct Folders {
  std::filesystem::path store;       // the profile store's files
  std::filesystem::path profileDir;  // the engine profile handed to every host
  std::filesystem::path favicons;
  std::filesystem::path shell;  // the front end's own web-view data
};
Folders folders(const std::filesystem::path& root, const std::optional<AppManifest>& manifest);

// Launches with the same identifier share one process: a separate data root, or a site app, runs
// apart from the browser.
std::string instanceID(const Environment& environment, const std::filesystem::path& root,
                       const std::optional<AppManifest>& manifest);

}  // namespace pembrel::app
