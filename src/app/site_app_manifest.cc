#include "app/site_app_manifest.h"

#include "base/files.h"
#include "base/json.h"
#include "model/address.h"
#include "model/state.h"

namespace pembrel::app {

namespace {

// "Mail.exe" and "Mail" both look for "Mail.pembrel.json".
std::filesystem::path manifestPath(const std::filesystem::path& executable) {
  std::filesystem::path path = executable;
  path.replace_extension();
  path += ".pembrel.json";
  return path;
}

}  // namespace

Result<std::optional<AppManifest>> loadManifest(const std::filesystem::path& executable) {
  const std::filesystem::path path = manifestPath(executable);
  Result<std::string> bytes = readFile(path);
  if (!bytes) {
    if (isNotFound(bytes.error())) {
      return std::optional<AppManifest>();
    }
    return bytes.error();
  }
  Result<Json> json = parseJson(bytes.value());
  if (!json) {
    return json.error();
  }
  AppManifest manifest;
  try {
    if (!json.value().is_object()) {
      throwJsonTypeError("an object", json.value());
    }
    readMember(json.value(), "id", manifest.ID);
    readMember(json.value(), "name", manifest.Name);
    readMember(json.value(), "url", manifest.URL);
    readMember(json.value(), "separateProfile", manifest.SeparateProfile);
  } catch (const JsonTypeError& error) {
    return Error("The app manifest " + path.string() + " is malformed: " + error.message);
  }
  if (manifest.ID.empty() || manifest.Name.empty()) {
    return Error("Invalid Pembrel app manifest");
  }
  Result<std::string> url = model::ResolveAddress(manifest.URL, model::Defaults());
  if (!url) {
    return url.error();
  }
  manifest.URL = std::move(url.value());
  manifest.Directory = path.parent_path();
  return std::optional<AppManifest>(std::move(manifest));
}

}  // namespace pembrel::app
