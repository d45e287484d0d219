#include "model/state.h"

#include "base/files.h"
#include "base/id.h"
#include "model/shortcuts.h"
#include "pembrel/version.h"

namespace pembrel::model {

namespace {

// An object with room for its members. Growing an ordered object copies every member (its
// const names make the moves throwing), which would copy whole subtrees.
Json objectWithRoom(size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// Appends a member. Every record writes each name once, so the ordered object's search for an
// existing member is not needed.
void put(Json& object, std::string name, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(std::move(name), std::move(value));
}

// Members that are "omitted when empty" are only written when they hold something.
void putUnlessEmpty(Json& object, const char* name, const std::string& text) {
  if (!text.empty()) {
    put(object, name, text);
  }
}

void putUnlessFalse(Json& object, const char* name, bool flag) {
  if (flag) {
    put(object, name, true);
  }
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
  state.Version = kVersion;
  return state;
}

Json toJson(const Tab& tab) {
  Json object = objectWithRoom(16);
  put(object, "id", tab.ID);
  put(object, "url", tab.URL);
  put(object, "title", tab.Title);
  put(object, "private", tab.Private);
  put(object, "pinned", tab.Pinned);
  put(object, "unloaded", tab.Unloaded);
  put(object, "loading", tab.Loading);
  put(object, "canGoBack", tab.CanGoBack);
  put(object, "canGoForward", tab.CanGoForward);
  put(object, "muted", tab.Muted);
  put(object, "volume", tab.Volume);
  put(object, "audible", tab.Audible);
  put(object, "zoom", tab.Zoom);
  putUnlessEmpty(object, "error", tab.Error);
  putUnlessEmpty(object, "favicon", tab.Favicon);
  putUnlessEmpty(object, "unloadAt", tab.UnloadAt);
  return object;
}

Json toJson(const Visit& visit) {
  Json object = objectWithRoom(4);
  put(object, "id", visit.ID);
  put(object, "url", visit.URL);
  put(object, "title", visit.Title);
  put(object, "visitedAt", visit.VisitedAt.toRfc3339());
  return object;
}

Json toJson(const SavedLink& link) {
  Json object = objectWithRoom(5);
  put(object, "id", link.ID);
  put(object, "parentId", link.ParentID);
  put(object, "title", link.Title);
  put(object, "url", link.URL);
  put(object, "folder", link.Folder);
  return object;
}

Json toJson(const Download& download) {
  Json object = objectWithRoom(8);
  put(object, "id", download.ID);
  put(object, "url", download.URL);
  put(object, "filename", download.Filename);
  put(object, "path", download.Path);
  put(object, "received", download.Received);
  put(object, "total", download.Total);
  put(object, "state", download.State);
  putUnlessEmpty(object, "error", download.Error);
  return object;
}

Json toJson(const Extension& extension) {
  Json object = objectWithRoom(12);
  put(object, "id", extension.ID);
  put(object, "name", extension.Name);
  put(object, "version", extension.Version);
  put(object, "summary", extension.Summary);
  put(object, "permissions", extension.Permissions);
  put(object, "websiteAccess", extension.WebsiteAccess);
  putUnlessEmpty(object, "optionsPage", extension.OptionsPage);
  putUnlessEmpty(object, "actionPage", extension.ActionPage);
  put(object, "enabled", extension.Enabled);
  putUnlessFalse(object, "private", extension.Private);
  putUnlessEmpty(object, "folder", extension.Folder);
  putUnlessEmpty(object, "error", extension.Error);
  return object;
}

Json toJson(const Key& key) {
  Json object = objectWithRoom(4);
  put(object, "code", key.Code);
  putUnlessFalse(object, "ctrl", key.Ctrl);
  putUnlessFalse(object, "alt", key.Alt);
  putUnlessFalse(object, "shift", key.Shift);
  return object;
}

Json toJson(const Shortcut& shortcut) {
  Json object = objectWithRoom(6);
  put(object, "id", shortcut.ID);
  put(object, "action", shortcut.Action);
  put(object, "title", shortcut.Title);
  put(object, "group", shortcut.Group);
  if (shortcut.Key) {
    put(object, "key", toJson(*shortcut.Key));
  }
  putUnlessFalse(object, "customized", shortcut.Customized);
  return object;
}

Json toJson(const Settings& settings) {
  Json object = objectWithRoom(16);
  put(object, "searchEngine", settings.SearchEngine);
  put(object, "customSearchURL", settings.CustomSearchURL);
  put(object, "tabLayout", settings.TabLayout);
  put(object, "sidebarVisible", settings.SidebarVisible);
  put(object, "sidebarWidth", settings.SidebarWidth);
  put(object, "transparentBorder", settings.TransparentBorder);
  put(object, "theme", settings.Theme);
  put(object, "downloadDirectory", settings.DownloadDirectory);
  put(object, "alwaysOnTop", settings.AlwaysOnTop);
  put(object, "windowWidth", settings.WindowWidth);
  put(object, "windowHeight", settings.WindowHeight);
  putUnlessFalse(object, "windowMaximized", settings.WindowMaximized);
  put(object, "closeAfterUnload", settings.CloseAfterUnload);
  put(object, "camera", settings.Camera);
  put(object, "microphone", settings.Microphone);
  put(object, "location", settings.Location);
  return object;
}

Json toJson(const WindowSession& window) {
  Json object = objectWithRoom(5);
  put(object, "tabs", toJson(window.Tabs));
  put(object, "activeId", window.ActiveID);
  put(object, "width", window.Width);
  put(object, "height", window.Height);
  putUnlessFalse(object, "maximized", window.Maximized);
  return object;
}

Json toJson(const Session& session) {
  Json object = objectWithRoom(3);
  put(object, "tabs", toJson(session.Tabs));
  put(object, "activeId", session.ActiveID);
  if (!session.Windows.empty()) {
    put(object, "windows", toJson(session.Windows));
  }
  return object;
}

Json toJson(const State& state) {
  Json object = objectWithRoom(15);
  put(object, "tabs", toJson(state.Tabs));
  put(object, "activeId", state.ActiveID);
  put(object, "history", toJson(state.History));
  put(object, "saved", toJson(state.Saved));
  put(object, "downloads", toJson(state.Downloads));
  put(object, "extensions", toJson(state.Extensions));
  putUnlessEmpty(object, "installing", state.Installing);
  put(object, "shortcuts", toJson(state.Shortcuts));
  put(object, "settings", toJson(state.Settings));
  put(object, "version", state.Version);
  putUnlessEmpty(object, "storageError", state.StorageError);
  put(object, "packaged", state.Packaged);
  putUnlessFalse(object, "maximized", state.Maximized);
  putUnlessFalse(object, "fullscreen", state.Fullscreen);
  putUnlessEmpty(object, "updateReady", state.UpdateReady);
  return object;
}

Json toJson(const std::map<std::string, std::optional<Key>>& customisations) {
  Json object = objectWithRoom(customisations.size());
  for (const auto& [id, key] : customisations) {
    put(object, id, key ? toJson(*key) : Json(nullptr));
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
