#include "app/data_root.h"

#include <cstdlib>

#include "app/digest.h"
#include "base/files.h"

namespace pembrel::app {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Absolute, with "." and ".." resolved and no trailing separator, so that one folder always
// gives the same path (and the same instance identifier).
std::filesystem::path clean(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored).lexically_normal();
  if (!absolute.has_filename() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  return absolute;
}

}  // namespace

Environment Environment::current() {
#ifdef _WIN32
  // Windows keeps a user's configuration in the roaming application-data folder.
  return Environment{variable("PEMBREL_DATA_DIR"), variable("AppData"), {}};
#else
  return Environment{variable("PEMBREL_DATA_DIR"), variable("XDG_CONFIG_HOME"), homeFolder()};
#endif
}

Result<std::filesystem::path> dataRoot(const Environment& environment) {
  if (!environment.dataDir.empty()) {
    return clean(environment.dataDir);
  }
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
  const std::filesystem::path configHome(environment.configHome);
  if (configHome.is_absolute()) {
    return clean(configHome / kProductName);
  }
  if (environment.home.empty()) {
    return Error("Pembrel could not find the user's configuration folder");
  }
  return clean(environment.home / ".config" / kProductName);
}

Folders folders(const std::filesystem::path& root, const std::optional<AppManifest>& manifest) {
  Folders result;
  result.store = manifest ? manifest->Directory / "Data" : root / "Data";
  result.profileDir =
      manifest && manifest->SeparateProfile ? manifest->Directory / "Browser" : root / "Browser";
  result.favicons = result.store / "Favicons";
  result.shell = result.store / "Shell";
  return result;
}

std::string instanceID(const Environment& environment, const std::filesystem::path& root,
                       const std::optional<AppManifest>& manifest) {
  std::string id = kInstanceID;
  if (!environment.dataDir.empty()) {
    id += "." + sha256Hex(clean(root).string());
  }
  if (manifest) {
    id += "." + manifest->ID;
  }
  return id;
}

}  // namespace pembrel::app
