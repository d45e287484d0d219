#include "app/site_app_manifest.h"

#include "base/files.h"
#include "base/json.h"
#include "model/address.h"
#include "model/state.h"

namespace pembrel::app {

std::filesystem::path manifestPath(const std::filesystem::path& executable) {
  std::filesystem::path path = executable;
  path.replace_extension();
  path += ".pembrel.json";
  return path;
}

std::string manifestText(const AppManifest& manifest) {
  Json json = Json::object();
  appendMember(json, "id", manifest.ID);
  appendMember(json, "name", manifest.Name);
  appendMember(json, "url", manifest.URL);
  appendMember(json, "separateProfile", manifest.SeparateProfile);
  return dumpJson(json, 2);
}

Result<std::optional<AppManifest>> loadManifest(const std::filesystem::path& executable) {
  const std::filesystem::path path = manifestPath(executable);
  Result<std::string> bytes = readFile(path);
  if (!bytes) {
    if (isNotFound(bytes.error())) {
      return std::optional<AppManifest>();
    }
    return bytes.error();
  }
  // A damaged manifest says so, and which file it is: the user may have to remove it.
  const auto damaged = [&path](const std::string& reason) {
    return Error("Invalid Pembrel app manifest " + path.string() + ": " + reason);
  };
  Result<Json> json = parseJson(bytes.value());
  if (!json) {
    return damaged(json.error().message());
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
    return damaged(error.message);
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
