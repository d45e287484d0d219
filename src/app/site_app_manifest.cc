/*
 * Names, writes and reads the JSON file that makes a copy of the program run as a site app.
 * Writing and reading share one member table, so the two cannot disagree on a name. Loading goes
 * from path to text to JSON to checked fields, and a missing file is a normal answer, not an
 * error.
 */
#include "app/site_app_manifest.h"

#include "base/files.h"
#include "base/json_members.h"
#include "model/address.h"
#include "model/state.h"

namespace pembrel::app {

namespace {

constexpr auto kManifestMembers = std::tuple{
    jsonMember("id", &AppManifest::ID),
    jsonMember("name", &AppManifest::Name),
    jsonMember("url", &AppManifest::URL),
    jsonMember("separateProfile", &AppManifest::SeparateProfile),
};

}  // namespace

// Only the last extension is dropped: "My.App" looks for "My.pembrel.json". writeSiteApp names its
// file through this function too, so a copy finds what was written for it.
std::filesystem::path manifestPath(const std::filesystem::path& executable) {
  std::filesystem::path path = executable;
  path.replace_extension();
  path += ".pembrel.json";
  return path;
}

std::string manifestText(const AppManifest& manifest) {
  return dumpJson(encodeMembers(manifest, kManifestMembers), 2);
}

Result<std::optional<AppManifest>> loadManifest(const std::filesystem::path& executable) {
  const std::filesystem::path path = manifestPath(executable);
  Result<std::string> bytes = readFile(path);
  if (!bytes) {
    // No file means no site app; another read failure is passed on, not mistaken for that.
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
  if (Status decoded = decodeMembers(json.value(), manifest, kManifestMembers); !decoded) {
    return damaged(decoded.error().message());
  }
  if (manifest.ID.empty() || manifest.Name.empty()) {
    return Error("Invalid Pembrel app manifest");
  }
  Result<std::string> url = model::ResolveAddress(manifest.URL, model::Defaults());
  if (!url) {
    return url.error();
  }
  manifest.URL = std::move(url.value());
  // Not a JSON member: taken from the path, so it stays right when the folder is moved.
  manifest.Directory = path.parent_path();
  return std::optional<AppManifest>(std::move(manifest));
}

}  // namespace pembrel::app
