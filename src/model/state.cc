/*
 * Creates the model's starting records and converts its records to and from JSON. Each record has
 * one table that pairs member names with fields, and both its toJson and its decodeJson use that
 * table, so the two directions cannot drift apart. Decoding reads over whatever the record already
 * holds, which is how a file lacking some members keeps the values that were set beforehand, for
 * example by Defaults. Page insets are additionally checked for range, and shortcut customisations
 * are written as an object keyed by shortcut ID instead of through a table.
 */
#include "model/state.h"

#include <algorithm>

#include "base/files.h"
#include "base/id.h"
#include "base/json_members.h"
#include "base/version.h"
#include "model/shortcuts.h"

namespace pembrel::model {

namespace {

// Each record's JSON form: the members in the order they are written.
constexpr auto kTabMembers = std::tuple{
    jsonMember("id", &Tab::ID),
    jsonMember("url", &Tab::URL),
    jsonMember("title", &Tab::Title),
    jsonMember("private", &Tab::Private),
    jsonMember("pinned", &Tab::Pinned),
    jsonMember("unloaded", &Tab::Unloaded),
    jsonMember("loading", &Tab::Loading),
    jsonMember("canGoBack", &Tab::CanGoBack),
    jsonMember("canGoForward", &Tab::CanGoForward),
    jsonMember("muted", &Tab::Muted),
    jsonMember("volume", &Tab::Volume),
    jsonMember("audible", &Tab::Audible),
    jsonMember("zoom", &Tab::Zoom),
    jsonMember("error", &Tab::Error, Presence::unlessEmpty),
    jsonMember("favicon", &Tab::Favicon, Presence::unlessEmpty),
    jsonMember("unloadAt", &Tab::UnloadAt, Presence::unlessEmpty),
};

// In this and the other tables, renaming a member changes reading as well as writing: data saved
// under the old name then counts as missing that member, and the field silently keeps its earlier
// value.
constexpr auto kVisitMembers = std::tuple{
    jsonMember("id", &Visit::ID),
    jsonMember("url", &Visit::URL),
    jsonMember("title", &Visit::Title),
    jsonMember("visitedAt", &Visit::VisitedAt),
};

// Links and folders share this record and form one flat list; the tree exists only through
// parentId. It is written even when empty, which stands for the top level.
constexpr auto kSavedLinkMembers = std::tuple{
    jsonMember("id", &SavedLink::ID),         jsonMember("parentId", &SavedLink::ParentID),
    jsonMember("title", &SavedLink::Title),   jsonMember("url", &SavedLink::URL),
    jsonMember("folder", &SavedLink::Folder),
};

// Because error is left out when empty, decoding a download without an error over a record that
// has one keeps the old text. Start from a fresh record when the result must match the JSON
// exactly.
constexpr auto kDownloadMembers = std::tuple{
    jsonMember("id", &Download::ID),
    jsonMember("url", &Download::URL),
    jsonMember("filename", &Download::Filename),
    jsonMember("path", &Download::Path),
    jsonMember("received", &Download::Received),
    jsonMember("total", &Download::Total),
    jsonMember("state", &Download::State),
    jsonMember("error", &Download::Error, Presence::unlessEmpty),
};

constexpr auto kExtensionMembers = std::tuple{
    jsonMember("id", &Extension::ID),
    jsonMember("name", &Extension::Name),
    jsonMember("version", &Extension::Version),
    jsonMember("summary", &Extension::Summary),
    jsonMember("permissions", &Extension::Permissions),
    jsonMember("websiteAccess", &Extension::WebsiteAccess),
    jsonMember("optionsPage", &Extension::OptionsPage, Presence::unlessEmpty),
    jsonMember("actionPage", &Extension::ActionPage, Presence::unlessEmpty),
    jsonMember("enabled", &Extension::Enabled),
    jsonMember("private", &Extension::Private, Presence::unlessEmpty),
    jsonMember("folder", &Extension::Folder, Presence::unlessEmpty),
    jsonMember("error", &Extension::Error, Presence::unlessEmpty),
};

// Only the code is sure to be written. A modifier missing from the JSON stays false when it is
// read over a fresh Key.
constexpr auto kKeyMembers = std::tuple{
    jsonMember("code", &Key::Code),
    jsonMember("ctrl", &Key::Ctrl, Presence::unlessEmpty),
    jsonMember("alt", &Key::Alt, Presence::unlessEmpty),
    jsonMember("shift", &Key::Shift, Presence::unlessEmpty),
};

// A shortcut without a chord has no "key" member at all, whether the user cleared it or another
// shortcut took its chord; "customized" is what separates the two.
constexpr auto kShortcutMembers = std::tuple{
    jsonMember("id", &Shortcut::ID),
    jsonMember("action", &Shortcut::Action),
    jsonMember("title", &Shortcut::Title),
    jsonMember("group", &Shortcut::Group),
    jsonMember("key", &Shortcut::Key, Presence::unlessEmpty),
    jsonMember("customized", &Shortcut::Customized, Presence::unlessEmpty),
};

constexpr auto kSettingsMembers = std::tuple{
    jsonMember("searchEngine", &Settings::SearchEngine),
    jsonMember("customSearchURL", &Settings::CustomSearchURL),
    jsonMember("tabLayout", &Settings::TabLayout),
    jsonMember("sidebarVisible", &Settings::SidebarVisible),
    jsonMember("sidebarWidth", &Settings::SidebarWidth),
    jsonMember("transparentBorder", &Settings::TransparentBorder),
    jsonMember("theme", &Settings::Theme),
    jsonMember("downloadDirectory", &Settings::DownloadDirectory),
    jsonMember("alwaysOnTop", &Settings::AlwaysOnTop),
    jsonMember("windowWidth", &Settings::WindowWidth),
    jsonMember("windowHeight", &Settings::WindowHeight),
    jsonMember("windowMaximized", &Settings::WindowMaximized, Presence::unlessEmpty),
    jsonMember("closeAfterUnload", &Settings::CloseAfterUnload),
    jsonMember("camera", &Settings::Camera),
    jsonMember("microphone", &Settings::Microphone),
    jsonMember("location", &Settings::Location),
};

constexpr auto kWindowSessionMembers = std::tuple{
    jsonMember("tabs", &WindowSession::Tabs),
    jsonMember("activeId", &WindowSession::ActiveID),
    jsonMember("width", &WindowSession::Width),
    jsonMember("height", &WindowSession::Height),
    jsonMember("maximized", &WindowSession::Maximized, Presence::unlessEmpty),
};

// The windows nest: each entry holds its own tabs and active ID, beside the tabs and active ID of
// the session itself. A session with no windows leaves the member out.
constexpr auto kSessionMembers = std::tuple{
    jsonMember("tabs", &Session::Tabs),
    jsonMember("activeId", &Session::ActiveID),
    jsonMember("windows", &Session::Windows, Presence::unlessEmpty),
};

constexpr auto kPageInsetsMembers = std::tuple{
    jsonMember("left", &PageInsets::Left),
    jsonMember("top", &PageInsets::Top),
    jsonMember("right", &PageInsets::Right),
    jsonMember("bottom", &PageInsets::Bottom),
};

// This covers the whole state, including private tabs and passing conditions such as fullscreen.
// What is kept of the tabs between runs is the narrower Session that PersistentSession builds.
constexpr auto kStateMembers = std::tuple{
    jsonMember("tabs", &State::Tabs),
    jsonMember("activeId", &State::ActiveID),
    jsonMember("history", &State::History),
    jsonMember("saved", &State::Saved),
    jsonMember("downloads", &State::Downloads),
    jsonMember("extensions", &State::Extensions),
    jsonMember("installing", &State::Installing, Presence::unlessEmpty),
    jsonMember("shortcuts", &State::Shortcuts),
    jsonMember("settings", &State::Settings),
    jsonMember("version", &State::Version),
    jsonMember("storageError", &State::StorageError, Presence::unlessEmpty),
    jsonMember("packaged", &State::Packaged),
    jsonMember("maximized", &State::Maximized, Presence::unlessEmpty),
    jsonMember("fullscreen", &State::Fullscreen, Presence::unlessEmpty),
    jsonMember("updateReady", &State::UpdateReady, Presence::unlessEmpty),
};

// Records read over their current values. A null record is left alone, as a missing member
// would be; anything else that is not an object is a damaged file.
template <typename Record, typename Members>
Status decodeRecord(const Json& value, Record& record, const Members& members) {
  // Returning success here means that null cannot be used to reset a record: its fields keep their
  // current values.
  if (value.is_null()) {
    return {};
  }
  return decodeMembers(value, record, members);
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
  // A default-constructed Tab has volume 0 and zoom 0, so both must be set for the tab to be
  // audible and shown at normal size.
  tab.Volume = 1;
  tab.Zoom = 1;
  return tab;
}

// Fields not assigned here keep the values of the struct: the custom search address is empty, and
// the transparent border, always-on-top, maximised and close-after-unload options are off.
Settings Defaults() {
  const std::filesystem::path home = homeFolder();
  Settings settings;
  settings.SearchEngine = "google";
  settings.TabLayout = "sidebar";
  settings.SidebarVisible = true;
  // PageInsets::Left has the same default of 272, as its defaults describe the page's place under
  // these settings. Change the two together.
  settings.SidebarWidth = 272;
  settings.Theme = "system";
  // Without a home folder the result is the relative path "Downloads", which depends on the
  // working directory.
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
  // An empty map of changes gives every shortcut its default chord and marks none as customised.
  state.Shortcuts = Shortcuts({});
  state.Settings = Defaults();
  state.Version = std::string(programVersion());
  return state;
}

Json toJson(const Tab& tab) {
  return encodeMembers(tab, kTabMembers);
}

// The caller's record is handed on to be filled in place, here and in the other decoders except
// the one for page insets. Nothing at this level puts old values back after an error, so a caller
// that needs them should decode into a copy.
Status decodeJson(const Json& value, Tab& tab) {
  return decodeRecord(value, tab, kTabMembers);
}

Json toJson(const Visit& visit) {
  return encodeMembers(visit, kVisitMembers);
}

Status decodeJson(const Json& value, Visit& visit) {
  return decodeRecord(value, visit, kVisitMembers);
}

Json toJson(const SavedLink& link) {
  return encodeMembers(link, kSavedLinkMembers);
}

Status decodeJson(const Json& value, SavedLink& link) {
  return decodeRecord(value, link, kSavedLinkMembers);
}

Json toJson(const Download& download) {
  return encodeMembers(download, kDownloadMembers);
}

Status decodeJson(const Json& value, Download& download) {
  return decodeRecord(value, download, kDownloadMembers);
}

Json toJson(const Extension& extension) {
  return encodeMembers(extension, kExtensionMembers);
}

Status decodeJson(const Json& value, Extension& extension) {
  return decodeRecord(value, extension, kExtensionMembers);
}

Json toJson(const Key& key) {
  return encodeMembers(key, kKeyMembers);
}

Status decodeJson(const Json& value, Key& key) {
  return decodeRecord(value, key, kKeyMembers);
}

Json toJson(const Shortcut& shortcut) {
  return encodeMembers(shortcut, kShortcutMembers);
}

Status decodeJson(const Json& value, Shortcut& shortcut) {
  return decodeRecord(value, shortcut, kShortcutMembers);
}

Json toJson(const Settings& settings) {
  return encodeMembers(settings, kSettingsMembers);
}

Status decodeJson(const Json& value, Settings& settings) {
  return decodeRecord(value, settings, kSettingsMembers);
}

Json toJson(const WindowSession& window) {
  return encodeMembers(window, kWindowSessionMembers);
}

Status decodeJson(const Json& value, WindowSession& window) {
  return decodeRecord(value, window, kWindowSessionMembers);
}

Json toJson(const Session& session) {
  return encodeMembers(session, kSessionMembers);
}

Status decodeJson(const Json& value, Session& session) {
  return decodeRecord(value, session, kSessionMembers);
}

Json toJson(const PageInsets& insets) {
  return encodeMembers(insets, kPageInsetsMembers);
}

Status decodeJson(const Json& value, PageInsets& insets) {
  // Reading into a copy keeps the caller's insets whole: they change only after both the decoding
  // and the range check have succeeded.
  PageInsets read = insets;
  PEMBREL_TRY(decodeRecord(value, read, kPageInsetsMembers));
  // Checking the smallest and the largest value covers all four sides. The defaults 272, 28, 8 and
  // 8 give 8 and 272 and pass; a top of -1 makes the smallest -1 and refuses the whole record.
  // Both 0 and kLargestWindow are allowed. The check also runs after a null value, then on the
  // current insets.
  const auto [least, most] = std::minmax({read.Left, read.Top, read.Right, read.Bottom});
  if (least < 0 || most > kLargestWindow) {
    return Error("page insets must be between 0 and " + std::to_string(kLargestWindow));
  }
  insets = read;
  return {};
}

Json toJson(const State& state) {
  return encodeMembers(state, kStateMembers);
}

Status decodeJson(const Json& value, State& state) {
  return decodeRecord(value, state, kStateMembers);
}

// The members come out sorted by shortcut ID, the order in which the map is walked, so equal
// customisations give the same JSON.
Json toJson(const std::map<std::string, std::optional<Key>>& customisations) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(customisations.size());
  for (const auto& [id, key] : customisations) {
    // A cleared shortcut must be written as null and not left out, because an ID that is absent
    // from this object means the shortcut still has its default.
    appendMember(object, id, encodeJson(key));
  }
  return object;
}

}  // namespace pembrel::model
