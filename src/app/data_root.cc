#include "app/data_root.h"

#include <cstdlib>
#include <string>

#include "app/digest.h"
#include "base/files.h"
#include "base/utf8_path.h"
#ifdef _WIN32
#include "base/wide_text.h"
#endif

namespace pembrel::app {

namespace {

// As UTF-8: Windows keeps its environment in UTF-16, and its narrow copy is in the ANSI code page.
std::string variable(const char* name) {
#ifdef _WIN32
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = ::_wgetenv(wideName.c_str());
  return value ? fromWide(value) : "";
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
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
    return clean(pathFromUtf8(environment.dataDir));
  }
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
  const std::filesystem::path configHome = pathFromUtf8(environment.configHome);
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
    id += "." + sha256Hex(utf8Of(clean(root)));
  }
  if (manifest) {
    id += "." + manifest->ID;
  }
  return id;
}

}  // namespace pembrel::app
