/*
 * Turns an unpacked extension's folder into one ExtensionPackage, and later answers from that
 * package which resources other pages may load. Reading runs from the manifest through content
 * scripts, accessible resources, background and permissions to policy and rulesets. The helpers
 * fill the same package as they go. A problem that makes the extension unusable stops the read
 * with an error, while features that are merely missing are collected in `unsupported` and reading
 * goes on. Content script sources are loaded into memory here, so later edits on disk show only
 * after another load.
 */
#include "browser/gtk/extensions/extension_package.h"

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "browser/gtk/extensions/extension_files.h"
#include "extension/crx.h"
#include "extension/relaxed_json.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// API permissions this runtime provides, fully or in the subset it documents.
constexpr std::array<std::string_view, 7> kProvidedPermissions = {
    "activeTab",
    "declarativeNetRequest",
    "declarativeNetRequestWithHostAccess",
    "scripting",
    "storage",
    "tabs",
    "unlimitedStorage",
};

// Permissions that unlock a chrome.* namespace: reported under the namespace's name.
constexpr std::array<std::string_view, 34> kNamespacePermissions = {
    "alarms",          "bookmarks",   "browsingData", "contentSettings",
    "contextMenus",    "cookies",     "debugger",     "declarativeContent",
    "desktopCapture",  "downloads",   "fontSettings", "gcm",
    "history",         "identity",    "idle",         "management",
    "notifications",   "offscreen",   "pageCapture",  "power",
    "printerProvider", "privacy",     "proxy",        "search",
    "sessions",        "sidePanel",   "tabCapture",   "tabGroups",
    "topSites",        "tts",         "ttsEngine",    "webNavigation",
    "webRequest",      "userScripts",
};

// Manifest keys that ask for something this runtime does not do.
constexpr std::array<std::string_view, 13> kUnsupportedKeys = {
    "chrome_settings_overrides",
    "chrome_url_overrides",
    "commands",
    "devtools_page",
    "externally_connectable",
    "file_browser_handlers",
    "input_components",
    "oauth2",
    "omnibox",
    "sandbox",
    "side_panel",
    "tts_engine",
    "user_scripts",
};

// Absent keys and non-objects both give a shared null value, so lookups can be nested without
// checks: with no "declarative_net_request", asking the result for "rule_resources" is again null.
// Otherwise the reference points into `object` and lives only as long as it does.
const Json& member(const Json& object, const char* name) {
  static const Json kAbsent;
  if (!object.is_object()) {
    return kAbsent;
  }
  const auto found = object.find(name);
  return found == object.end() ? kAbsent : *found;
}

// A missing key and a value of another type both read as "", so callers test only for emptiness.
std::string text(const Json& object, const char* name) {
  const Json& value = member(object, name);
  return value.is_string() ? std::string(trimSpace(value.get_ref<const std::string&>())) : "";
}

// One entry that does not parse fails the whole list, unlike in readPermissions, which drops such
// an entry and carries on.
Result<std::vector<MatchPattern>> patterns(const Json& list) {
  std::vector<MatchPattern> parsed;
  for (const std::string& entry : extension::stringList(list)) {
    Result<MatchPattern> pattern = MatchPattern::parse(entry);
    if (!pattern) {
      return pattern.error();
    }
    parsed.push_back(std::move(pattern.value()));
  }
  return parsed;
}

// The files a content script names, read now: the runtime injects their text.
Result<std::vector<std::pair<std::string, std::string>>> readScriptFiles(
    const std::filesystem::path& folder, const Json& list) {
  std::vector<std::pair<std::string, std::string>> files;
  for (std::string& path : extension::stringList(list)) {
    Result<std::string> source = readExtensionFile(folder, path);
    if (!source) {
      // The reader's own error is replaced by one that names the path as the manifest wrote it.
      // `path` is moved from only after this point.
      return Error("The content script file " + quote(path) + " could not be read.");
    }
    // Manifest order is kept, since scripts may depend on earlier ones and later styles override
    // earlier ones.
    files.emplace_back(std::move(path), std::move(source.value()));
  }
  return files;
}

// Builds one entry or fails on the first broken pattern or unreadable file. `unsupported` is the
// package's list, so notes added here outlive the entry.
Result<ContentScript> readContentScript(const std::filesystem::path& folder, const Json& entry,
                                        std::vector<std::string>& unsupported) {
  ContentScript script;
  Result<std::vector<MatchPattern>> matches = patterns(member(entry, "matches"));
  if (!matches) {
    return matches.error();
  }
  // Checked apart from parse errors: a missing "matches" yields no patterns and no error, yet the
  // entry would have no page to run on.
  if (matches.value().empty()) {
    return Error("A content script of this extension has no \"matches\".");
  }
  Result<std::vector<MatchPattern>> excluded = patterns(member(entry, "exclude_matches"));
  if (!excluded) {
    return excluded.error();
  }
  script.matches = std::move(matches.value());
  script.excludeMatches = std::move(excluded.value());
  // Globs are converted to regular expressions once here, so that matching an address later needs
  // no conversion.
  for (const std::string& glob : extension::stringList(member(entry, "include_globs"))) {
    script.includeGlobs.push_back(globRegex(glob));
  }
  for (const std::string& glob : extension::stringList(member(entry, "exclude_globs"))) {
    script.excludeGlobs.push_back(globRegex(glob));
  }
  auto js = readScriptFiles(folder, member(entry, "js"));
  if (!js) {
    return js.error();
  }
  auto css = readScriptFiles(folder, member(entry, "css"));
  if (!css) {
    return css.error();
  }
  script.js = std::move(js.value());
  script.css = std::move(css.value());
  const std::string runAt = text(entry, "run_at");
  // An absent or unknown "run_at" falls through to DocumentIdle, the same value the field starts
  // with.
  script.runAt = runAt == "document_start" ? RunAt::DocumentStart
                 : runAt == "document_end" ? RunAt::DocumentEnd
                                           : RunAt::DocumentIdle;
  // Only the JSON literal true counts; a string "true" or the number 1 leaves the script out of
  // subframes.
  script.allFrames = member(entry, "all_frames") == Json(true);
  // The script is still loaded; the entry in `unsupported` only reports that the world it asked
  // for is not provided.
  if (text(entry, "world") == "MAIN") {
    unsupported.push_back("content_scripts world MAIN");
  }
  return script;
}

// A resource path glob of "web_accessible_resources" as a regular expression over the path.
std::string resourceRegex(std::string_view glob) {
  while (glob.starts_with('/')) {
    glob.remove_prefix(1);
  }
  return globRegex(glob);
}

// Accepts both manifest forms, even mixed in one list: plain strings are gathered into a single
// entry open to every page, and each other item becomes an entry with its own pages and
// extensions. An absent key is no error and leaves `accessible` empty.
Status readAccessible(const Json& list, ExtensionPackage& package) {
  if (!list.is_array()) {
    return {};
  }
  AccessibleResources everyPage;
  everyPage.everyPage = true;
  for (const Json& entry : list) {
    if (entry.is_string()) {  // version 2: a resource for every page
      everyPage.resourceGlobs.push_back(resourceRegex(entry.get<std::string>()));
      continue;
    }
    AccessibleResources resources;
    for (const std::string& glob : extension::stringList(member(entry, "resources"))) {
      resources.resourceGlobs.push_back(resourceRegex(glob));
    }
    // A broken pattern here makes the whole extension fail to load, as it does for content
    // scripts.
    Result<std::vector<MatchPattern>> matches = patterns(member(entry, "matches"));
    if (!matches) {
      return matches.error();
    }
    resources.matches = std::move(matches.value());
    resources.extensionIDs = extension::stringList(member(entry, "extension_ids"));
    package.accessible.push_back(std::move(resources));
  }
  // Added only when a plain string was found, so version 3 manifests do not carry an empty entry
  // that each lookup would have to walk over.
  if (!everyPage.resourceGlobs.empty()) {
    package.accessible.push_back(std::move(everyPage));
  }
  return {};
}

void readBackground(const Json& background, ExtensionPackage& package) {
  package.backgroundPage = text(background, "page");
  package.backgroundScripts = extension::stringList(member(background, "scripts"));
  // A service worker replaces any "scripts" list, so `backgroundScripts` then holds exactly one
  // path. "type" is looked at only in this case; without a worker, `backgroundModule` stays false.
  if (std::string worker = text(background, "service_worker"); !worker.empty()) {
    package.backgroundScripts = {std::move(worker)};
    package.backgroundModule = text(background, "type") == "module";
  }
}

// Sorts the requested permissions into host patterns and API names. Optional permissions are
// treated as if requested outright, so they land in the same sets as the required ones.
void readPermissions(const Json& manifest, ExtensionPackage& package) {
  std::vector<std::string> requested = extension::stringList(member(manifest, "permissions"));
  for (const std::string& optional :
       extension::stringList(member(manifest, "optional_permissions"))) {
    requested.push_back(optional);
  }
  for (std::string& permission : requested) {
    if (permission == "<all_urls>" || permission.find("://") != std::string::npos) {
      // A host pattern that does not parse grants nothing and is not reported.
      if (Result<MatchPattern> pattern = MatchPattern::parse(permission)) {
        package.hostAccess.push_back(std::move(pattern.value()));
      }
      continue;
    }
    const bool provided = std::find(kProvidedPermissions.begin(), kProvidedPermissions.end(),
                                    permission) != kProvidedPermissions.end();
    // Reporting does not remove the permission: "cookies" is listed as "chrome.cookies" in
    // `unsupported` and still enters `permissions`. A name in neither table is reported as
    // written.
    if (!provided) {
      const bool isNamespace = std::find(kNamespacePermissions.begin(), kNamespacePermissions.end(),
                                         permission) != kNamespacePermissions.end();
      package.unsupported.push_back(isNamespace ? "chrome." + permission : permission);
    }
    package.permissions.insert(std::move(permission));
  }
  // Version 3 keeps hosts under this key. It is read for either version and adds to the hosts
  // found above.
  for (const std::string& host : extension::stringList(member(manifest, "host_permissions"))) {
    if (Result<MatchPattern> pattern = MatchPattern::parse(host)) {
      package.hostAccess.push_back(std::move(pattern.value()));
    }
  }
}

// Used when the manifest gives no policy for its pages. Versions 2 and 3 differ in the sources
// they admit: only the older default lists blob: and filesystem:.
std::string defaultPolicy(int manifestVersion) {
  return manifestVersion >= 3 ? "script-src 'self' 'wasm-unsafe-eval'; object-src 'self';"
                              : "script-src 'self' blob: filesystem:; object-src 'self' blob: "
                                "filesystem:;";
}

std::string interfaceLocaleFolder(std::string_view uiLocale) {
  return replaceAll(uiLocale, "-", "_");
}

}  // namespace

// Prepare supplies the name, version, options page and identifier; the manifest is then read again
// in full, because the runtime needs keys that summary does not provide. An error at any step
// discards the partly filled package.
Result<ExtensionPackage> readExtensionPackage(const std::filesystem::path& folder,
                                              std::string_view uiLocale) {
  Result<extension::Manifest> summary = extension::Prepare(folder, std::nullopt, uiLocale);
  if (!summary) {
    return summary.error();
  }
  Result<std::string> manifestText = readExtensionFile(folder, "manifest.json");
  ExtensionPackage package;
  // The order of these tests matters: the text is decoded only if it was read, and the result is
  // tested for being an object only once decoding has filled it.
  if (!manifestText || !extension::decodeRelaxed(manifestText.value(), package.manifest) ||
      !package.manifest.is_object()) {
    return Error("This extension's manifest.json could not be read.");
  }
  // getManifest() hands the manifest to scripts as plain JSON: numbers as numbers again.
  if (Result<Json> reparsed = parseJson(extension::encodeSorted(package.manifest))) {
    package.manifest = std::move(reparsed.value());
  }
  // Taken after the last assignment to `package.manifest`. The references drawn from it below
  // point into that tree, so replacing the manifest later in this function would leave them
  // dangling.
  const Json& manifest = package.manifest;
  package.folder = folder;
  package.name = summary.value().Name;
  package.version = summary.value().Version;
  package.optionsPage = summary.value().OptionsPage;
  package.id =
      summary.value().ID.empty() ? extension::idFromKey(folder.string()) : summary.value().ID;
  // A missing or non-integer version becomes 0, which the next check refuses together with real
  // but unsupported numbers such as 1.
  const Json& version = member(manifest, "manifest_version");
  package.manifestVersion = version.is_number_integer() ? version.get<int>() : 0;
  if (package.manifestVersion != 2 && package.manifestVersion != 3) {
    return Error("This extension needs manifest version 2 or 3.");
  }
  package.uiLocale = interfaceLocaleFolder(uiLocale);
  package.messages = extension::localeMessages(folder, text(manifest, "default_locale"), uiLocale);

  const Json& scripts = member(manifest, "content_scripts");
  if (scripts.is_array()) {
    for (const Json& entry : scripts) {
      // A single unusable entry refuses the whole extension rather than loading it with some of
      // its scripts missing.
      Result<ContentScript> script = readContentScript(folder, entry, package.unsupported);
      if (!script) {
        return script.error();
      }
      // Pages a content script matches also count as host access. The patterns are copied before
      // the script is moved into the package, which empties its lists.
      for (const MatchPattern& pattern : script.value().matches) {
        package.hostAccess.push_back(pattern);
      }
      package.contentScripts.push_back(std::move(script.value()));
    }
  }
  if (Status read = readAccessible(member(manifest, "web_accessible_resources"), package); !read) {
    return read.error();
  }
  readBackground(member(manifest, "background"), package);
  readPermissions(manifest, package);

  // Version 2 gives the policy as a string, version 3 as an object with "extension_pages". Any
  // other shape, or an empty value, ends in the default for the version.
  const Json& policy = member(manifest, "content_security_policy");
  package.contentSecurityPolicy =
      policy.is_string() ? policy.get<std::string>() : text(policy, "extension_pages");
  if (package.contentSecurityPolicy.empty()) {
    package.contentSecurityPolicy = defaultPolicy(package.manifestVersion);
  }

  const Json& rules = member(member(manifest, "declarative_net_request"), "rule_resources");
  if (rules.is_array()) {
    // Only the path is recorded; the rules file itself is not opened here. A ruleset counts as
    // enabled only with a literal true.
    for (const Json& entry : rules) {
      package.rulesets.push_back(
          Ruleset{text(entry, "id"), text(entry, "path"), member(entry, "enabled") == Json(true)});
    }
  }
  // The mere presence of a key is reported, whatever its value, so even an empty "commands" object
  // is listed.
  for (std::string_view key : kUnsupportedKeys) {
    if (manifest.contains(std::string(key))) {
      package.unsupported.emplace_back(key);
    }
  }
  return package;
}

// Entries are tried in order and the first that grants access decides; one that does not match
// never blocks a later one.
bool isWebAccessible(const ExtensionPackage& package, std::string_view path,
                     std::string_view pageAddress, std::string_view requester) {
  while (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  for (const AccessibleResources& resources : package.accessible) {
    const bool pathListed =
        std::any_of(resources.resourceGlobs.begin(), resources.resourceGlobs.end(),
                    [&](const std::string& glob) { return matchesRegex(glob, path); });
    if (!pathListed) {
      continue;
    }
    if (resources.everyPage) {
      return true;
    }
    // Another extension is judged by its identifier alone. Its page address is never tried against
    // `matches`, so an entry listing only pages gives it nothing.
    if (!requester.empty()) {
      if (std::any_of(resources.extensionIDs.begin(), resources.extensionIDs.end(),
                      [&](const std::string& id) { return id == "*" || id == requester; })) {
        return true;
      }
      continue;
    }
    if (matchesAny(resources.matches, pageAddress)) {
      return true;
    }
  }
  // Nothing is accessible by default: a path no entry lists is refused, even to a page the entries
  // name.
  return false;
}

}  // namespace pembrel::browser::gtk::extensions
