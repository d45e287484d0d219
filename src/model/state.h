#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/json_members.h"
#include "base/time.h"

namespace pembrel::model {

inline constexpr const char* kNewTabTitle = "New Tab";

struct Tab {
  std::string ID;
  std::string URL;
  std::string Title;
  bool Private = false;
  bool Pinned = false;
  bool Unloaded = false;
  bool Loading = false;
  bool CanGoBack = false;
  bool CanGoForward = false;
  bool Muted = false;
  double Volume = 0;
  bool Audible = false;
  double Zoom = 0;
  std::string Error;
  std::string Favicon;
  std::string UnloadAt;  // RFC 3339 with whole seconds, empty when no unload is scheduled

  friend bool operator==(const Tab&, const Tab&) = default;
};

struct Visit {
  std::string ID;
  std::string URL;
  std::string Title;
  Time VisitedAt;

  friend bool operator==(const Visit&, const Visit&) = default;
};

struct SavedLink {
  std::string ID;
  std::string ParentID;
  std::string Title;
  std::string URL;
  bool Folder = false;

  friend bool operator==(const SavedLink&, const SavedLink&) = default;
};

struct Download {
  std::string ID;
  std::string URL;
  std::string Filename;
  std::string Path;
  std::int64_t Received = 0;
  std::int64_t Total = 0;
  std::string State;
  std::string Error;

  friend bool operator==(const Download&, const Download&) = default;
};

struct Extension {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Summary;
  std::vector<std::string> Permissions;
  std::vector<std::string> WebsiteAccess;
  std::string OptionsPage;
  std::string ActionPage;
  bool Enabled = false;
  bool Private = false;
  std::string Folder;
  std::string Error;

  friend bool operator==(const Extension&, const Extension&) = default;
};

// A key chord: a Windows virtual-key code with its modifiers.
struct Key {
  int Code = 0;
  bool Ctrl = false;
  bool Alt = false;
  bool Shift = false;

  friend bool operator==(const Key&, const Key&) = default;
};

struct Shortcut {
  std::string ID;
  std::string Action;
  std::string Title;
  std::string Group;
  std::optional<model::Key> Key;  // none: the shortcut has no chord
  bool Customized = false;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct Settings {
  std::string SearchEngine;
  std::string CustomSearchURL;
  std::string TabLayout;
  bool SidebarVisible = false;
  int SidebarWidth = 0;
  bool TransparentBorder = false;
  std::string Theme;
  std::string DownloadDirectory;
  bool AlwaysOnTop = false;
  int WindowWidth = 0;
  int WindowHeight = 0;
  bool WindowMaximized = false;
  bool CloseAfterUnload = false;
  std::string Camera;
  std::string Microphone;
  std::string Location;

  friend bool operator==(const Settings&, const Settings&) = default;
};

struct WindowSession {
  std::vector<Tab> Tabs;
  std::string ActiveID;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;

  friend bool operator==(const WindowSession&, const WindowSession&) = default;
};

// The largest window side, in pixels, that the browser keeps.
inline constexpr int kLargestWindow = 16384;

// Where a browser window's page area sat when its front end last reported it, as distances from
// the window's edges in the front end's pixels. With them the first page can be placed before the
// front end has loaded. The defaults are where the front end puts it with the default settings.
struct PageInsets {
  int Left = 272;
  int Top = 28;
  int Right = 8;
  int Bottom = 8;

  friend bool operator==(const PageInsets&, const PageInsets&) = default;
};

struct Session {
  std::vector<Tab> Tabs;
  std::string ActiveID;
  std::vector<WindowSession> Windows;

  friend bool operator==(const Session&, const Session&) = default;
};

struct State {
  std::vector<Tab> Tabs;
  std::string ActiveID;
  std::vector<Visit> History;
  std::vector<SavedLink> Saved;
  std::vector<Download> Downloads;
  std::vector<Extension> Extensions;
  std::string Installing;
  std::vector<Shortcut> Shortcuts;
  model::Settings Settings;
  std::string Version;
  std::string StorageError;
  bool Packaged = false;
  bool Maximized = false;
  bool Fullscreen = false;
  std::string UpdateReady;

  friend bool operator==(const State&, const State&) = default;
};

// A new identifier (24 lower-case hexadecimal digits).
std::string ID();

// A blank tab with the given address: "New Tab", volume 1, zoom 1.
Tab NewTab(std::string url, bool isPrivate);

// The default settings.
Settings Defaults();

// The state of a first start: no tabs, empty lists, default shortcuts and settings.
State Empty();

// JSON forms. Encoding keeps the member order of the records above and leaves out the members
// that are "omitted when empty"; decoding reads over the record's current values, leaving
// fields whose members are missing untouched, and refuses a mistyped member with an error that
// names it.
Json toJson(const Tab& tab);
Json toJson(const Visit& visit);
Json toJson(const SavedLink& link);
Json toJson(const Download& download);
Json toJson(const Extension& extension);
Json toJson(const Key& key);
Json toJson(const Shortcut& shortcut);
Json toJson(const Settings& settings);
Json toJson(const WindowSession& window);
Json toJson(const Session& session);
Json toJson(const PageInsets& insets);
Json toJson(const State& state);

// A list of records is a JSON array, an empty list an empty array.
template <typename Record>
Json toJson(const std::vector<Record>& records) {
  return encodeJson(records);
}

// Shortcut customisations: shortcut ID -> chord, or null for a cleared shortcut.
Json toJson(const std::map<std::string, std::optional<Key>>& customisations);

// The generic decoders (lists, optional values, maps, plain fields) take part in overload
// resolution beside the record decoders, so `decodeJson(json, std::vector<Tab>&)` works here.
using ::pembrel::decodeJson;

Status decodeJson(const Json& value, Tab& tab);
Status decodeJson(const Json& value, Visit& visit);
Status decodeJson(const Json& value, SavedLink& link);
Status decodeJson(const Json& value, Download& download);
Status decodeJson(const Json& value, Extension& extension);
Status decodeJson(const Json& value, Key& key);
Status decodeJson(const Json& value, Shortcut& shortcut);
Status decodeJson(const Json& value, Settings& settings);
Status decodeJson(const Json& value, WindowSession& window);
Status decodeJson(const Json& value, Session& session);
// Refuses an inset below zero or beyond the largest window.
Status decodeJson(const Json& value, PageInsets& insets);
Status decodeJson(const Json& value, State& state);

}  // namespace pembrel::model
