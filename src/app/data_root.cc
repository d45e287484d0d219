#include "app/data_root.h"

#include <openssl/evp.h>

#include <cstdlib>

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

std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    std::abort();  // SHA-256 is built into every OpenSSL; failing here means a broken library
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace

Environment Environment::current() {
  return Environment{variable("PEMBREL_DATA_DIR"), variable("XDG_CONFIG_HOME"), homeFolder()};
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
