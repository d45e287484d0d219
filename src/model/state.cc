#include "model/state.h"

#include "base/files.h"
#include "base/id.h"
#include "base/version.h"
#include "model/shortcuts.h"

namespace pembrel::model {

namespace {

// An object with room for its members. Growing an ordered object copies every member (its
// const names make the moves throwing), which would copy whole subtrees.
Json objectWithRoom(size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// Records read over their current values. A null record is left alone, as a missing member
// would be; anything else that is not an object is a damaged file.
bool isRecord(const Json& value) {
  if (value.is_null()) {
    return false;
  }
  if (!value.is_object()) {
    throwJsonTypeError("an object", value);
  }
  return true;
}

}  // namespace

std::string ID() {
  return newID();
}

Tab NewTab(std::string url, bool isPrivate) {
  Tab tab;
  tab.ID = ID();
  tab.URL = std::move(url);
  tab.Title = kNewTabTitle;
  tab.Private = isPrivate;
  tab.Volume = 1;
  tab.Zoom = 1;
  return tab;
}

Settings Defaults() {
  const std::filesystem::path home = homeFolder();
  Settings settings;
  settings.SearchEngine = "google";
  settings.TabLayout = "sidebar";
  settings.SidebarVisible = true;
  settings.SidebarWidth = 272;
  settings.Theme = "system";
  settings.DownloadDirectory = home.empty() ? "Downloads" : (home / "Downloads").string();
  settings.WindowWidth = 816;
  settings.WindowHeight = 616;
  settings.Camera = "ask";
  settings.Microphone = "ask";
  settings.Location = "ask";
  return settings;
}

State Empty() {
  State state;
  state.Shortcuts = Shortcuts({});
  state.Settings = Defaults();
  state.Version = std::string(programVersion());
  return state;
}

Json toJson(const Tab& tab) {
  Json object = objectWithRoom(16);
  appendMember(object, "id", tab.ID);
  appendMember(object, "url", tab.URL);
  appendMember(object, "title", tab.Title);
  appendMember(object, "private", tab.Private);
  appendMember(object, "pinned", tab.Pinned);
  appendMember(object, "unloaded", tab.Unloaded);
  appendMember(object, "loading", tab.Loading);
  appendMember(object, "canGoBack", tab.CanGoBack);
  appendMember(object, "canGoForward", tab.CanGoForward);
  appendMember(object, "muted", tab.Muted);
  appendMember(object, "volume", tab.Volume);
  appendMember(object, "audible", tab.Audible);
  appendMember(object, "zoom", tab.Zoom);
  appendUnlessEmpty(object, "error", tab.Error);
  appendUnlessEmpty(object, "favicon", tab.Favicon);
  appendUnlessEmpty(object, "unloadAt", tab.UnloadAt);
  return object;
}

Json toJson(const Visit& visit) {
  Json object = objectWithRoom(4);
  appendMember(object, "id", visit.ID);
  appendMember(object, "url", visit.URL);
  appendMember(object, "title", visit.Title);
  appendMember(object, "visitedAt", visit.VisitedAt.toRfc3339());
  return object;
}

Json toJson(const SavedLink& link) {
  Json object = objectWithRoom(5);
  appendMember(object, "id", link.ID);
  appendMember(object, "parentId", link.ParentID);
  appendMember(object, "title", link.Title);
  appendMember(object, "url", link.URL);
  appendMember(object, "folder", link.Folder);
  return object;
}

Json toJson(const Download& download) {
  Json object = objectWithRoom(8);
  appendMember(object, "id", download.ID);
  appendMember(object, "url", download.URL);
  appendMember(object, "filename", download.Filename);
  appendMember(object, "path", download.Path);
  appendMember(object, "received", download.Received);
  appendMember(object, "total", download.Total);
  appendMember(object, "state", download.State);
  appendUnlessEmpty(object, "error", download.Error);
  return object;
}

Json toJson(const Extension& extension) {
  Json object = objectWithRoom(12);
  appendMember(object, "id", extension.ID);
  appendMember(object, "name", extension.Name);
  appendMember(object, "version", extension.Version);
  appendMember(object, "summary", extension.Summary);
  appendMember(object, "permissions", extension.Permissions);
  appendMember(object, "websiteAccess", extension.WebsiteAccess);
  appendUnlessEmpty(object, "optionsPage", extension.OptionsPage);
  appendUnlessEmpty(object, "actionPage", extension.ActionPage);
  appendMember(object, "enabled", extension.Enabled);
  appendUnlessFalse(object, "private", extension.Private);
  appendUnlessEmpty(object, "folder", extension.Folder);
  appendUnlessEmpty(object, "error", extension.Error);
  return object;
}

Json toJson(const Key& key) {
  Json object = objectWithRoom(4);
  appendMember(object, "code", key.Code);
  appendUnlessFalse(object, "ctrl", key.Ctrl);
  appendUnlessFalse(object, "alt", key.Alt);
  appendUnlessFalse(object, "shift", key.Shift);
  return object;
}

Json toJson(const Shortcut& shortcut) {
  Json object = objectWithRoom(6);
  appendMember(object, "id", shortcut.ID);
  appendMember(object, "action", shortcut.Action);
  appendMember(object, "title", shortcut.Title);
  appendMember(object, "group", shortcut.Group);
  if (shortcut.Key) {
    appendMember(object, "key", toJson(*shortcut.Key));
  }
  appendUnlessFalse(object, "customized", shortcut.Customized);
  return object;
}

Json toJson(const Settings& settings) {
  Json object = objectWithRoom(16);
  appendMember(object, "searchEngine", settings.SearchEngine);
  appendMember(object, "customSearchURL", settings.CustomSearchURL);
  appendMember(object, "tabLayout", settings.TabLayout);
  appendMember(object, "sidebarVisible", settings.SidebarVisible);
  appendMember(object, "sidebarWidth", settings.SidebarWidth);
  appendMember(object, "transparentBorder", settings.TransparentBorder);
  appendMember(object, "theme", settings.Theme);
  appendMember(object, "downloadDirectory", settings.DownloadDirectory);
  appendMember(object, "alwaysOnTop", settings.AlwaysOnTop);
  appendMember(object, "windowWidth", settings.WindowWidth);
  appendMember(object, "windowHeight", settings.WindowHeight);
  appendUnlessFalse(object, "windowMaximized", settings.WindowMaximized);
  appendMember(object, "closeAfterUnload", settings.CloseAfterUnload);
  appendMember(object, "camera", settings.Camera);
  appendMember(object, "microphone", settings.Microphone);
  appendMember(object, "location", settings.Location);
  return object;
}

Json toJson(const WindowSession& window) {
  Json object = objectWithRoom(5);
  appendMember(object, "tabs", toJson(window.Tabs));
  appendMember(object, "activeId", window.ActiveID);
  appendMember(object, "width", window.Width);
  appendMember(object, "height", window.Height);
  appendUnlessFalse(object, "maximized", window.Maximized);
  return object;
}

Json toJson(const Session& session) {
  Json object = objectWithRoom(3);
  appendMember(object, "tabs", toJson(session.Tabs));
  appendMember(object, "activeId", session.ActiveID);
  if (!session.Windows.empty()) {
    appendMember(object, "windows", toJson(session.Windows));
  }
  return object;
}

Json toJson(const State& state) {
  Json object = objectWithRoom(15);
  appendMember(object, "tabs", toJson(state.Tabs));
  appendMember(object, "activeId", state.ActiveID);
  appendMember(object, "history", toJson(state.History));
  appendMember(object, "saved", toJson(state.Saved));
  appendMember(object, "downloads", toJson(state.Downloads));
  appendMember(object, "extensions", toJson(state.Extensions));
  appendUnlessEmpty(object, "installing", state.Installing);
  appendMember(object, "shortcuts", toJson(state.Shortcuts));
  appendMember(object, "settings", toJson(state.Settings));
  appendMember(object, "version", state.Version);
  appendUnlessEmpty(object, "storageError", state.StorageError);
  appendMember(object, "packaged", state.Packaged);
  appendUnlessFalse(object, "maximized", state.Maximized);
  appendUnlessFalse(object, "fullscreen", state.Fullscreen);
  appendUnlessEmpty(object, "updateReady", state.UpdateReady);
  return object;
}

Json toJson(const std::map<std::string, std::optional<Key>>& customisations) {
  Json object = objectWithRoom(customisations.size());
  for (const auto& [id, key] : customisations) {
    appendMember(object, id, key ? toJson(*key) : Json(nullptr));
  }
  return object;
}

void decodeJson(const Json& value, Tab& tab) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", tab.ID);
  readMember(value, "url", tab.URL);
  readMember(value, "title", tab.Title);
  readMember(value, "private", tab.Private);
  readMember(value, "pinned", tab.Pinned);
  readMember(value, "unloaded", tab.Unloaded);
  readMember(value, "loading", tab.Loading);
  readMember(value, "canGoBack", tab.CanGoBack);
  readMember(value, "canGoForward", tab.CanGoForward);
  readMember(value, "muted", tab.Muted);
  readMember(value, "volume", tab.Volume);
  readMember(value, "audible", tab.Audible);
  readMember(value, "zoom", tab.Zoom);
  readMember(value, "error", tab.Error);
  readMember(value, "favicon", tab.Favicon);
  readMember(value, "unloadAt", tab.UnloadAt);
}

void decodeJson(const Json& value, Visit& visit) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", visit.ID);
  readMember(value, "url", visit.URL);
  readMember(value, "title", visit.Title);
  readMember(value, "visitedAt", visit.VisitedAt);
}

void decodeJson(const Json& value, SavedLink& link) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", link.ID);
  readMember(value, "parentId", link.ParentID);
  readMember(value, "title", link.Title);
  readMember(value, "url", link.URL);
  readMember(value, "folder", link.Folder);
}

void decodeJson(const Json& value, Download& download) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", download.ID);
  readMember(value, "url", download.URL);
  readMember(value, "filename", download.Filename);
  readMember(value, "path", download.Path);
  readMember(value, "received", download.Received);
  readMember(value, "total", download.Total);
  readMember(value, "state", download.State);
  readMember(value, "error", download.Error);
}

void decodeJson(const Json& value, Extension& extension) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", extension.ID);
  readMember(value, "name", extension.Name);
  readMember(value, "version", extension.Version);
  readMember(value, "summary", extension.Summary);
  readMember(value, "permissions", extension.Permissions);
  readMember(value, "websiteAccess", extension.WebsiteAccess);
  readMember(value, "optionsPage", extension.OptionsPage);
  readMember(value, "actionPage", extension.ActionPage);
  readMember(value, "enabled", extension.Enabled);
  readMember(value, "private", extension.Private);
  readMember(value, "folder", extension.Folder);
  readMember(value, "error", extension.Error);
}

void decodeJson(const Json& value, Key& key) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "code", key.Code);
  readMember(value, "ctrl", key.Ctrl);
  readMember(value, "alt", key.Alt);
  readMember(value, "shift", key.Shift);
}

void decodeJson(const Json& value, Shortcut& shortcut) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "id", shortcut.ID);
  readMember(value, "action", shortcut.Action);
  readMember(value, "title", shortcut.Title);
  readMember(value, "group", shortcut.Group);
  readMember(value, "key", shortcut.Key);
  readMember(value, "customized", shortcut.Customized);
}

void decodeJson(const Json& value, Settings& settings) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "searchEngine", settings.SearchEngine);
  readMember(value, "customSearchURL", settings.CustomSearchURL);
  readMember(value, "tabLayout", settings.TabLayout);
  readMember(value, "sidebarVisible", settings.SidebarVisible);
  readMember(value, "sidebarWidth", settings.SidebarWidth);
  readMember(value, "transparentBorder", settings.TransparentBorder);
  readMember(value, "theme", settings.Theme);
  readMember(value, "downloadDirectory", settings.DownloadDirectory);
  readMember(value, "alwaysOnTop", settings.AlwaysOnTop);
  readMember(value, "windowWidth", settings.WindowWidth);
  readMember(value, "windowHeight", settings.WindowHeight);
  readMember(value, "windowMaximized", settings.WindowMaximized);
  readMember(value, "closeAfterUnload", settings.CloseAfterUnload);
  readMember(value, "camera", settings.Camera);
  readMember(value, "microphone", settings.Microphone);
  readMember(value, "location", settings.Location);
}

void decodeJson(const Json& value, WindowSession& window) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "tabs", window.Tabs);
  readMember(value, "activeId", window.ActiveID);
  readMember(value, "width", window.Width);
  readMember(value, "height", window.Height);
  readMember(value, "maximized", window.Maximized);
}

void decodeJson(const Json& value, Session& session) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "tabs", session.Tabs);
  readMember(value, "activeId", session.ActiveID);
  readMember(value, "windows", session.Windows);
}

void decodeJson(const Json& value, State& state) {
  if (!isRecord(value)) {
    return;
  }
  readMember(value, "tabs", state.Tabs);
  readMember(value, "activeId", state.ActiveID);
  readMember(value, "history", state.History);
  readMember(value, "saved", state.Saved);
  readMember(value, "downloads", state.Downloads);
  readMember(value, "extensions", state.Extensions);
  readMember(value, "installing", state.Installing);
  readMember(value, "shortcuts", state.Shortcuts);
  readMember(value, "settings", state.Settings);
  readMember(value, "version", state.Version);
  readMember(value, "storageError", state.StorageError);
  readMember(value, "packaged", state.Packaged);
  readMember(value, "maximized", state.Maximized);
  readMember(value, "fullscreen", state.Fullscreen);
  readMember(value, "updateReady", state.UpdateReady);
}

}  // namespace pembrel::model
