#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace pembrel::app {

// A site app's definition, read from "<program name>.pembrel.json" beside its executable.
struct AppManifest {
  std::string ID;
  std::string Name;
  std::string URL;  // resolved to a full address when loaded
  bool SeparateProfile = false;
  std::filesystem::path Directory;  // the folder that holds the manifest; never written
};

// Where the program at `executable` finds its manifest: "Mail.exe" and "Mail" both look for
// "Mail.pembrel.json" beside them.
std::filesystem::path manifestPath(const std::filesystem::path& executable);

// The manifest as it is written: two-space indentation, members id, name, url, separateProfile.
std::string manifestText(const AppManifest& manifest);

// The site app the program at `executable` runs as, or none when it is the browser itself.
Result<std::optional<AppManifest>> loadManifest(const std::filesystem::path& executable);

}  // namespace pembrel::app
