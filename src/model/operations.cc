/*
 * Applies the rules for changing and saving the browser's in-memory state: its tabs, history,
 * saved links and settings. The editing functions work directly on the caller's State, and Reorder
 * and MoveSaved finish their checks before the first change, so a false result means nothing was
 * altered. PersistentSession and NormalizeSettings instead return adjusted copies. Where IDs
 * repeat, tab lookups take the first match and saved-link lookups the last.
 */
#include "model/operations.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/strings.h"
#include "model/address.h"

namespace pembrel::model {

namespace {

// History is trimmed by age only once it holds more entries than this, so a short history keeps
// old visits.
constexpr size_t kHistoryTrimThreshold = 1000;
constexpr int kHistoryKeepDays = 60;

bool isOneOf(const std::string& value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The position of the last saved entry with this ID, or nothing. Stored files may hold duplicate
// IDs; the last entry is the one that counts.
std::optional<size_t> lastSavedIndex(const std::vector<SavedLink>& saved, std::string_view id) {
  // The decrement sits in the condition because the index is unsigned: three entries visit 2, 1,
  // 0, and an empty list ends at once.
  for (size_t at = saved.size(); at-- > 0;) {
    if (saved[at].ID == id) {
      return at;
    }
  }
  return std::nullopt;
}

// True when walking up from `folderID` through the parent links reaches `entryID` or runs in a
// circle: moving the entry there would detach a subtree from the top level.
bool ancestryBlocksMove(const std::vector<SavedLink>& saved, std::string_view entryID,
                        std::string_view folderID) {
  std::set<std::string_view> seen;
  for (std::string_view current = folderID; !current.empty();) {
    // With C inside B and B inside A, moving A into C walks C, B, A and is refused. The set of
    // seen IDs ends the walk when stored parent links already form a circle.
    if (current == entryID || !seen.insert(current).second) {
      return true;
    }
    const std::optional<size_t> at = lastSavedIndex(saved, current);
    // A parent that no longer exists counts as the top level, so the move is allowed.
    if (!at) {
      break;
    }
    current = saved[*at].ParentID;
  }
  return false;
}

std::string joinSegments(const std::vector<std::string_view>& segments, char separator) {
  std::string joined;
  for (size_t at = 0; at < segments.size(); ++at) {
    if (at > 0) {
      joined += separator;
    }
    joined.append(segments[at]);
  }
  return joined;
}

// The segments of a rooted path with "." and empty segments dropped and ".." resolved; ".." at
// the root stays at the root.
std::vector<std::string_view> resolveSegments(std::string_view rest, char separator) {
  // For "/a/./b/../c" this collects a, then b, drops b at "..", and ends with a and c. The results
  // are views into `rest`, whose text must outlive them.
  std::vector<std::string_view> segments;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find(separator, at);
    if (end == std::string_view::npos) {
      end = rest.size();
    }
    const std::string_view segment = rest.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty()) {
        segments.pop_back();
      }
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  return segments;
}

std::optional<std::string> cleanPosixPath(std::string_view path) {
  if (!path.starts_with('/')) {
    return std::nullopt;
  }
  // The result has no trailing slash except for the root itself, so "/a/" becomes "/a" and "/.."
  // becomes "/".
  return "/" + joinSegments(resolveSegments(path, '/'), '/');
}

// Windows paths keep their volume ("C:" or "\\server\share") and use backslashes throughout.
std::optional<std::string> cleanWindowsPath(std::string_view original) {
  if (!isAbsoluteWindowsPath(original)) {
    return std::nullopt;
  }
  // This copy must live to the end of the function, as `rest` and the segments point into it.
  const std::string path = replaceAll(original, "/", "\\");
  std::string volume;
  std::string_view rest = path;
  if (path.starts_with("\\\\")) {
    const size_t serverEnd = path.find('\\', 2);
    const size_t shareEnd =
        serverEnd == std::string::npos ? std::string::npos : path.find('\\', serverEnd + 1);
    const size_t volumeEnd = shareEnd == std::string::npos ? path.size() : shareEnd;
    // Refuses a UNC path without a server or a share name, such as "\\srv" or "\\srv\".
    if (serverEnd == std::string::npos || serverEnd == 2 || volumeEnd == serverEnd + 1) {
      return std::nullopt;
    }
    // The volume is cut off before ".." is resolved, so no path climbs out of its share:
    // "\\srv\docs\..\b" becomes "\\srv\docs\b".
    volume = path.substr(0, volumeEnd);
    rest.remove_prefix(volumeEnd);
  } else {
    // "C:/Users/../x" keeps "C:" and becomes "C:\x"; with nothing left after the drive the result
    // is "C:\".
    volume = path.substr(0, 2);
    rest.remove_prefix(2);
  }
  return volume + "\\" + joinSegments(resolveSegments(rest, '\\'), '\\');
}

}  // namespace

int Index(const State& state, std::string_view id) {
  for (size_t at = 0; at < state.Tabs.size(); ++at) {
    if (state.Tabs[at].ID == id) {
      return static_cast<int>(at);
    }
  }
  return -1;
}

// Builds the session from copies, so the live tabs keep their loading, sound and navigation state.
// Private tabs, pinned tabs and tabs without an address are left out.
Session PersistentSession(const State& state) {
  Session session;
  for (const Tab& tab : state.Tabs) {
    if (tab.Private || tab.Pinned || tab.URL.empty()) {
      continue;
    }
    Tab saved = tab;
    saved.Loading = false;
    saved.Audible = false;
    saved.Unloaded = true;
    saved.CanGoBack = false;
    saved.CanGoForward = false;
    saved.Error.clear();
    saved.UnloadAt.clear();
    session.Tabs.push_back(std::move(saved));
  }
  const auto isActive = [&](const Tab& tab) { return tab.ID == state.ActiveID; };
  const bool activeSaved = std::any_of(session.Tabs.begin(), session.Tabs.end(), isActive);
  // Looks through the live tabs because pinned ones are not in the session; their ID is still kept
  // as the active one. When the active tab is an unpinned one that was left out, no active ID is
  // set.
  const bool activePinned = std::any_of(state.Tabs.begin(), state.Tabs.end(), [&](const Tab& tab) {
    return tab.Pinned && isActive(tab);
  });
  if (activeSaved || activePinned) {
    session.ActiveID = state.ActiveID;
  }
  return session;
}

// Keeps one visit per address: the new one goes to the front and earlier visits to the same URL
// are dropped.
void RecordVisit(State& state, const Time& at, const Tab& tab) {
  if (tab.Private || tab.URL.empty() || tab.URL == "about:blank" || !tab.Error.empty()) {
    return;
  }
  std::vector<Visit> history;
  history.reserve(state.History.size() + 1);
  history.push_back(Visit{ID(), tab.URL, tab.Title, at});
  for (Visit& visit : state.History) {
    if (visit.URL != tab.URL) {
      history.push_back(std::move(visit));
    }
  }
  // At 1000 entries nothing is removed; at 1001 those more than 60 days older than this visit go.
  // If all are recent, the list keeps growing.
  if (history.size() > kHistoryTrimThreshold) {
    const Time oldest = at.addDays(-kHistoryKeepDays);
    std::erase_if(history, [&](const Visit& visit) { return visit.VisitedAt < oldest; });
  }
  state.History = std::move(history);
}

// Accepts only a full rearrangement: as many IDs as tabs, each of them known and none repeated.
// Tabs that share an ID therefore make every order fail.
bool Reorder(State& state, const std::vector<std::string>& ids) {
  if (ids.size() != state.Tabs.size()) {
    return false;
  }
  std::unordered_map<std::string_view, size_t> positions;
  for (size_t at = 0; at < state.Tabs.size(); ++at) {
    // The keys are views into the tabs' own IDs, so no tab may be moved until the lookups below
    // are done.
    positions.emplace(state.Tabs[at].ID, at);
  }
  std::vector<size_t> order;
  std::set<std::string_view> used;
  for (const std::string& id : ids) {
    const auto found = positions.find(id);
    if (found == positions.end() || !used.insert(id).second) {
      return false;
    }
    order.push_back(found->second);
  }
  std::vector<Tab> tabs;
  tabs.reserve(order.size());
  for (size_t at : order) {
    tabs.push_back(std::move(state.Tabs[at]));
  }
  // Pinned tabs come first whatever was asked, with the order inside both groups kept: a, pinned
  // p, b becomes p, a, b.
  std::stable_partition(tabs.begin(), tabs.end(), [](const Tab& tab) { return tab.Pinned; });
  state.Tabs = std::move(tabs);
  return true;
}

// An empty folder ID means the top level and skips the folder checks. The entry keeps its place in
// the list; only its parent changes.
bool MoveSaved(State& state, std::string_view entryID, std::string_view folderID) {
  if (entryID == folderID) {
    return false;
  }
  const std::optional<size_t> entry = lastSavedIndex(state.Saved, entryID);
  if (!entry) {
    return false;
  }
  if (!folderID.empty()) {
    const std::optional<size_t> folder = lastSavedIndex(state.Saved, folderID);
    if (!folder || !state.Saved[*folder].Folder) {
      return false;
    }
    if (ancestryBlocksMove(state.Saved, entryID, folderID)) {
      return false;
    }
  }
  state.Saved[*entry].ParentID = std::string(folderID);
  return true;
}

double RestoredVolume(const Tab& tab) {
  // NaN is tested by name because it fails each comparison below and would otherwise be returned
  // as the volume.
  if (std::isnan(tab.Volume) || tab.Volume > 1) {
    return 1;
  }
  if (tab.Volume <= 0) {
    // A volume of zero is kept only for a muted tab; an unmuted one returns at full volume instead
    // of being silent without showing why.
    return tab.Muted ? 0 : 1;
  }
  return tab.Volume;
}

Settings NormalizeSettings(Settings settings) {
  const Settings defaults = Defaults();
  if (settings.SearchEngine != "custom" && !SearchEngines().contains(settings.SearchEngine)) {
    settings.SearchEngine = defaults.SearchEngine;
  }
  // Trimmed before validation, which refuses white space anywhere in the template.
  settings.CustomSearchURL = std::string(trimSpace(settings.CustomSearchURL));
  const bool customUsable = ValidSearchTemplate(settings.CustomSearchURL);
  if (!customUsable) {
    // An unusable template is cleared even when another engine is chosen; a usable one is kept for
    // later.
    settings.CustomSearchURL.clear();
    if (settings.SearchEngine == "custom") {
      settings.SearchEngine = defaults.SearchEngine;
    }
  }
  if (!isOneOf(settings.TabLayout, {"sidebar", "top"})) {
    settings.TabLayout = defaults.TabLayout;
  }
  if (!isOneOf(settings.Theme, {"system", "light", "dark"})) {
    settings.Theme = defaults.Theme;
  }
  // Widths below 1 count as unset and take the default, while other values are clamped: 100
  // becomes 205 and 500 becomes 400.
  if (settings.SidebarWidth < 1) {
    settings.SidebarWidth = defaults.SidebarWidth;
  }
  settings.SidebarWidth = std::clamp(settings.SidebarWidth, 205, 400);
  // Unlike the sidebar, a window size out of range goes back to the default and not to the nearest
  // limit.
  if (settings.WindowWidth < 600 || settings.WindowWidth > kLargestWindow) {
    settings.WindowWidth = defaults.WindowWidth;
  }
  if (settings.WindowHeight < 400 || settings.WindowHeight > kLargestWindow) {
    settings.WindowHeight = defaults.WindowHeight;
  }
  std::optional<std::string> downloads = cleanAbsolutePath(settings.DownloadDirectory);
  // A relative or empty download path cannot be cleaned and gives way to the default folder.
  settings.DownloadDirectory = downloads ? std::move(*downloads) : defaults.DownloadDirectory;
  for (std::string* permission : {&settings.Camera, &settings.Microphone, &settings.Location}) {
    // An unknown value falls back to asking, so a damaged setting never grants access.
    if (!isOneOf(*permission, {"ask", "allow", "deny"})) {
      *permission = "ask";
    }
  }
  return settings;
}

std::optional<std::string> cleanAbsolutePath(std::string_view path, PathStyle style) {
  return style == PathStyle::Windows ? cleanWindowsPath(path) : cleanPosixPath(path);
}

}  // namespace pembrel::model
