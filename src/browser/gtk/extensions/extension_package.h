#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "browser/gtk/extensions/match_pattern.h"
#include "extension/manifest.h"

// What the runtime needs of an unpacked extension, read once when it loads.
namespace pembrel::browser::gtk::extensions {

// When an entry's scripts run in a document, as its "run_at" says.
enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };

// One entry of "content_scripts", with its files already read.
struct ContentScript {
  std::vector<MatchPattern> matches;
  std::vector<MatchPattern> excludeMatches;
  std::vector<std::string> includeGlobs;
  std::vector<std::string> excludeGlobs;
  std::vector<std::pair<std::string, std::string>> js;   // path, source
  std::vector<std::pair<std::string, std::string>> css;  // path, source
  RunAt runAt = RunAt::DocumentIdle;
  bool allFrames = false;
};

// One entry of "web_accessible_resources": resources that web pages (and other extensions) may
// load. Manifest version 2 lists resources only, for every page.
struct AccessibleResources {
  std::vector<std::string> resourceGlobs;  // regular expressions over the path without "/"
  std::vector<MatchPattern> matches;       // pages that may load them
  std::vector<std::string> extensionIDs;   // other extensions that may load them ("*" for all)
  bool everyPage = false;
};

// A static declarativeNetRequest ruleset.
struct Ruleset {
  std::string id;
  std::string path;
  bool enabled = false;
};

struct ExtensionPackage {
  std::filesystem::path folder;
  std::string id;
  std::string name;
  std::string version;
  std::string optionsPage;  // relative to the folder; empty when it has none
  int manifestVersion = 2;
  Json manifest;  // as read, for chrome.runtime.getManifest()
  extension::LocaleMessages messages;
  std::string uiLocale;  // "en_US" form, for chrome.i18n
  std::vector<ContentScript> contentScripts;
  std::vector<AccessibleResources> accessible;
  std::string backgroundPage;                  // a page of its own (version 2)
  std::vector<std::string> backgroundScripts;  // scripts or the service worker
  bool backgroundModule = false;               // the service worker is an ES module
  std::string contentSecurityPolicy;           // for the extension's own pages
  std::vector<Ruleset> rulesets;
  std::set<std::string> permissions;     // API permissions
  std::vector<MatchPattern> hostAccess;  // host permissions and content script matches
  std::vector<std::string> unsupported;  // keys, permissions and APIs this runtime lacks
};

// Reads the extension in `folder` (absolute) for the interface locale `uiLocale` ("en-US"). Its
// identifier comes from the manifest's "key", or from the folder's path when it has none. A
// manifest the runtime cannot use at all (no name, a broken pattern, a missing script) is an
// error; parts it merely lacks go into `unsupported`.
Result<ExtensionPackage> readExtensionPackage(const std::filesystem::path& folder,
                                              std::string_view uiLocale);

// True when a page at `pageAddress`, or extension `requester` (empty for a web page), may load
// `path` (without the leading "/") of the extension.
bool isWebAccessible(const ExtensionPackage& package, std::string_view path,
                     std::string_view pageAddress, std::string_view requester);

}  // namespace pembrel::browser::gtk::extensions
