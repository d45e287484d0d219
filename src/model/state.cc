#include "model/state.h"

#include "base/files.h"
#include "base/id.h"
#include "model/shortcuts.h"
#include "pembrel/version.h"

namespace pembrel::model {

namespace {

// Members that are "omitted when empty" are only written when they hold something.
void putUnlessEmpty(Json& object, const char* name, const std::string& text) {
  if (!text.empty()) {
    object[name] = text;
  }
}

void putUnlessFalse(Json& object, const char* name, bool flag) {
  if (flag) {
    object[name] = true;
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

// Times are RFC 3339 texts; a missing or null member leaves the time as it was.
void readTime(const Json& object, std::string_view name, Time& field) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) {
    return;
  }
  const std::string prefix = "\"" + std::string(name) + "\": ";
  if (!found->is_string()) {
    throw JsonTypeError{prefix + "expected a time in RFC 3339 form"};
  }
  Result<Time> parsed = Time::parseRfc3339(found->get_ref<const std::string&>());
  if (!parsed) {
    throw JsonTypeError{prefix + parsed.error().message()};
  }
  field = parsed.value();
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
  Json object = Json::object();
  object["id"] = tab.ID;
  object["url"] = tab.URL;
  object["title"] = tab.Title;
  object["private"] = tab.Private;
  object["pinned"] = tab.Pinned;
  object["unloaded"] = tab.Unloaded;
  object["loading"] = tab.Loading;
  object["canGoBack"] = tab.CanGoBack;
  object["canGoForward"] = tab.CanGoForward;
  object["muted"] = tab.Muted;
  object["volume"] = tab.Volume;
  object["audible"] = tab.Audible;
  object["zoom"] = tab.Zoom;
  putUnlessEmpty(object, "error", tab.Error);
  putUnlessEmpty(object, "favicon", tab.Favicon);
  putUnlessEmpty(object, "unloadAt", tab.UnloadAt);
  return object;
}

Json toJson(const Visit& visit) {
  Json object = Json::object();
  object["id"] = visit.ID;
  object["url"] = visit.URL;
  object["title"] = visit.Title;
  object["visitedAt"] = visit.VisitedAt.toRfc3339();
  return object;
}

Json toJson(const SavedLink& link) {
  Json object = Json::object();
  object["id"] = link.ID;
  object["parentId"] = link.ParentID;
  object["title"] = link.Title;
  object["url"] = link.URL;
  object["folder"] = link.Folder;
  return object;
}

Json toJson(const Download& download) {
  Json object = Json::object();
  object["id"] = download.ID;
  object["url"] = download.URL;
  object["filename"] = download.Filename;
  object["path"] = download.Path;
  object["received"] = download.Received;
  object["total"] = download.Total;
  object["state"] = download.State;
  putUnlessEmpty(object, "error", download.Error);
  return object;
}

Json toJson(const Extension& extension) {
  Json object = Json::object();
  object["id"] = extension.ID;
  object["name"] = extension.Name;
  object["version"] = extension.Version;
  object["summary"] = extension.Summary;
  object["permissions"] = extension.Permissions;
  object["websiteAccess"] = extension.WebsiteAccess;
  putUnlessEmpty(object, "optionsPage", extension.OptionsPage);
  putUnlessEmpty(object, "actionPage", extension.ActionPage);
  object["enabled"] = extension.Enabled;
  putUnlessFalse(object, "private", extension.Private);
  putUnlessEmpty(object, "folder", extension.Folder);
  putUnlessEmpty(object, "error", extension.Error);
  return object;
}

Json toJson(const Key& key) {
  Json object = Json::object();
  object["code"] = key.Code;
  putUnlessFalse(object, "ctrl", key.Ctrl);
  putUnlessFalse(object, "alt", key.Alt);
  putUnlessFalse(object, "shift", key.Shift);
  return object;
}

Json toJson(const Shortcut& shortcut) {
  Json object = Json::object();
  object["id"] = shortcut.ID;
  object["action"] = shortcut.Action;
  object["title"] = shortcut.Title;
  object["group"] = shortcut.Group;
  if (shortcut.Key) {
    object["key"] = toJson(*shortcut.Key);
  }
  putUnlessFalse(object, "customized", shortcut.Customized);
  return object;
}

Json toJson(const Settings& settings) {
  Json object = Json::object();
  object["searchEngine"] = settings.SearchEngine;
  object["customSearchURL"] = settings.CustomSearchURL;
  object["tabLayout"] = settings.TabLayout;
  object["sidebarVisible"] = settings.SidebarVisible;
  object["sidebarWidth"] = settings.SidebarWidth;
  object["transparentBorder"] = settings.TransparentBorder;
  object["theme"] = settings.Theme;
  object["downloadDirectory"] = settings.DownloadDirectory;
  object["alwaysOnTop"] = settings.AlwaysOnTop;
  object["windowWidth"] = settings.WindowWidth;
  object["windowHeight"] = settings.WindowHeight;
  putUnlessFalse(object, "windowMaximized", settings.WindowMaximized);
  object["closeAfterUnload"] = settings.CloseAfterUnload;
  object["camera"] = settings.Camera;
  object["microphone"] = settings.Microphone;
  object["location"] = settings.Location;
  return object;
}

Json toJson(const WindowSession& window) {
  Json object = Json::object();
  object["tabs"] = toJson(window.Tabs);
  object["activeId"] = window.ActiveID;
  object["width"] = window.Width;
  object["height"] = window.Height;
  putUnlessFalse(object, "maximized", window.Maximized);
  return object;
}

Json toJson(const Session& session) {
  Json object = Json::object();
  object["tabs"] = toJson(session.Tabs);
  object["activeId"] = session.ActiveID;
  if (!session.Windows.empty()) {
    object["windows"] = toJson(session.Windows);
  }
  return object;
}

Json toJson(const State& state) {
  Json object = Json::object();
  object["tabs"] = toJson(state.Tabs);
  object["activeId"] = state.ActiveID;
  object["history"] = toJson(state.History);
  object["saved"] = toJson(state.Saved);
  object["downloads"] = toJson(state.Downloads);
  object["extensions"] = toJson(state.Extensions);
  putUnlessEmpty(object, "installing", state.Installing);
  object["shortcuts"] = toJson(state.Shortcuts);
  object["settings"] = toJson(state.Settings);
  object["version"] = state.Version;
  putUnlessEmpty(object, "storageError", state.StorageError);
  object["packaged"] = state.Packaged;
  putUnlessFalse(object, "maximized", state.Maximized);
  putUnlessFalse(object, "fullscreen", state.Fullscreen);
  putUnlessEmpty(object, "updateReady", state.UpdateReady);
  return object;
}

Json toJson(const std::map<std::string, std::optional<Key>>& customisations) {
  Json object = Json::object();
  for (const auto& [id, key] : customisations) {
    object[id] = key ? toJson(*key) : Json(nullptr);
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
  readTime(value, "visitedAt", visit.VisitedAt);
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
