#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/site_app_manifest.h"
#include "base/error.h"

// Making a site app: the request of the "Make an App" window, the rules for its name and the
// files of a new app (a copy of the running program and its manifest in a folder of its own).
namespace pembrel::app {

// What the "Make an App" window sends with "make-app".
struct SiteAppRequest {
  std::string name;  // trimmed of surrounding white space
  std::string url;   // as typed; resolved by the caller
  bool separateProfile = false;
  bool desktopShortcut = false;
};

// Reads the "make-app" JSON; its "id" is ignored. The name is trimmed and must pass
// checkAppName.
Result<SiteAppRequest> readSiteAppRequest(std::string_view json);

// A name becomes the file name of the app's program, manifest and launcher: it may not be
// empty, hold a character that some file system refuses (< > : " / \ | ? * or a control
// character) or end with a full stop.
Status checkAppName(std::string_view name);

// The address an app opens must be a web site.
Status checkAppAddress(std::string_view resolved);

// The file name of an app's copy of the program.
std::string appProgramName(const std::string& name);

// The files of a new app whose manifest is complete but for its folder: under `appsFolder` the
// folder "<name>-<first six of id>" (owner-only), in it the copy of `program` (created
// exclusively, owner-only) and the manifest beside it. Answers the copy's path. A failed copy
// leaves the folder without a manifest.
Result<std::filesystem::path> writeSiteApp(const AppManifest& manifest,
                                           const std::filesystem::path& appsFolder,
                                           const std::filesystem::path& program);

// The front-end address of the "Make an App" window with its first name and address.
std::string makeAppPage(const std::string& name, const std::string& url);

// Reads {"name", "url"} of "make-app-window", the member names in any case; "Invalid app
// details" for anything else.
Result<std::pair<std::string, std::string>> readAppDetails(std::string_view json);

}  // namespace pembrel::app
