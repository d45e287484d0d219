/*
 * Checks the state records from three sides: the values a new record starts with, the JSON written
 * for it, and what decoding makes of JSON that is complete, partial, null or mistyped. The
 * encoding tests compare member names in order, because the records leave some members out when
 * they are empty or false. The decoding tests go through text, so encoder, printer, parser and
 * decoder have to agree. Decoding works on an existing record, which is why several tests fill a
 * record first and then look at what survived. A changed or added field usually means updating
 * both the member lists and the round-trip data.
 */
#include "model/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

namespace pembrel::model {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Returns the names in the order the object iterates them, so comparing the result also checks
// member order. The expected lists are not alphabetical; a Json type that sorted its members would
// fail them.
std::vector<std::string> memberNames(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) {
    names.push_back(name);
  }
  return names;
}

// Takes the parsed value without checking it, so the text must be valid RFC 3339.
Time at(const char* text) {
  return Time::parseRfc3339(text).value();
}

// Gives error, favicon and unloadAt a value, since those are the members a bare tab leaves out.
// The ID is new at each call, so two results differ; a test that needs the same tab twice must
// keep a copy.
Tab fullTab() {
  Tab tab = NewTab("https://example.com/", false);
  tab.Title = "Example";
  tab.Pinned = true;
  tab.Unloaded = true;
  tab.CanGoBack = true;
  tab.Muted = true;
  // 0.35 has no exact binary form, so the exact comparison after a round trip also requires the
  // printed number to read back as the same value.
  tab.Volume = 0.35;
  tab.Zoom = 1.25;
  tab.Error = "The page could not be loaded.";
  tab.Favicon = "data:image/png;base64,AAAA";
  tab.UnloadAt = "2024-05-01T10:00:00+02:00";
  return tab;
}

TEST(IdTest, IsTwentyFourLowerCaseHexDigitsAndFresh) {
  const std::string first = ID();
  const std::string second = ID();
  const std::regex form("^[0-9a-f]{24}$");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  // Two calls in a row must differ, which catches an ID that is fixed or derived from nothing but
  // its format.
  EXPECT_NE(first, second);
}

TEST(NewTabTest, IsBlankWithFullVolumeAndZoom) {
  const Tab tab = NewTab("https://example.com/", true);
  EXPECT_EQ(tab.ID.size(), 24u);
  EXPECT_EQ(tab.URL, "https://example.com/");
  EXPECT_EQ(tab.Title, "New Tab");
  EXPECT_TRUE(tab.Private);
  EXPECT_EQ(tab.Volume, 1);
  EXPECT_EQ(tab.Zoom, 1);
  // Starts from a default Tab and copies over just the values checked above. Comparing whole
  // records then catches a field that NewTab sets unexpectedly, including one added to Tab later.
  Tab expected;
  expected.ID = tab.ID;
  expected.URL = tab.URL;
  expected.Title = tab.Title;
  expected.Private = true;
  expected.Volume = 1;
  expected.Zoom = 1;
  EXPECT_EQ(tab, expected) << "every other field is false or empty";
}

TEST(DefaultsTest, MatchTheSettingsTable) {
  // The value is copied because setenv may invalidate the pointer getenv returned. After that the
  // pointer serves only to tell whether HOME was set at all.
  const char* savedHome = std::getenv("HOME");
  const std::string previousHome = savedHome ? savedHome : "";
  ::setenv("HOME", "/home/ada", 1);
  // Must run while HOME is replaced: the download directory expected below is that folder plus
  // /Downloads.
  const Settings settings = Defaults();
  // The environment belongs to the whole process, so it is put back for the tests that follow. A
  // HOME that was unset is removed again, because an empty value would be a different state.
  if (savedHome) {
    ::setenv("HOME", previousHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }

  EXPECT_EQ(settings.SearchEngine, "google");
  EXPECT_EQ(settings.CustomSearchURL, "");
  EXPECT_EQ(settings.TabLayout, "sidebar");
  EXPECT_TRUE(settings.SidebarVisible);
  EXPECT_EQ(settings.SidebarWidth, 272);
  EXPECT_FALSE(settings.TransparentBorder);
  EXPECT_EQ(settings.Theme, "system");
  EXPECT_EQ(settings.DownloadDirectory, "/home/ada/Downloads");
  EXPECT_FALSE(settings.AlwaysOnTop);
  EXPECT_EQ(settings.WindowWidth, 816);
  EXPECT_EQ(settings.WindowHeight, 616);
  EXPECT_FALSE(settings.WindowMaximized);
  EXPECT_FALSE(settings.CloseAfterUnload);
  EXPECT_EQ(settings.Camera, "ask");
  EXPECT_EQ(settings.Microphone, "ask");
  EXPECT_EQ(settings.Location, "ask");
}

TEST(EmptyTest, IsAFirstStart) {
  const State state = Empty();
  EXPECT_TRUE(state.Tabs.empty()) << "the store or a new window adds the first tab";
  EXPECT_EQ(state.Version, "1.0.3");
  EXPECT_EQ(state.Settings, Defaults());
  // An assertion, because front() on an empty list would be undefined behaviour.
  ASSERT_EQ(state.Shortcuts.size(), 39u);
  EXPECT_EQ(state.Shortcuts.front().ID, "new-window");

  const Json json = toJson(state);
  for (const char* list : {"tabs", "history", "saved", "downloads", "extensions", "shortcuts"}) {
    // Stops the test at a missing list, before the next line indexes the object by that name.
    ASSERT_TRUE(json.contains(list)) << list;
    EXPECT_TRUE(json[list].is_array()) << list;
  }
  // The names missing here are installing, storageError, maximized, fullscreen and updateReady,
  // which are written only once they hold something. The "full state" case below covers them.
  EXPECT_THAT(memberNames(json),
              ElementsAre("tabs", "activeId", "history", "saved", "downloads", "extensions",
                          "shortcuts", "settings", "version", "packaged"));
}

// Member order and the "omitted when empty" rules, for a record holding nothing optional and one
// holding everything.
struct MemberCase {
  const char* name;
  // The record already encoded, which lets one table hold cases of different record types.
  Json json;
  // The complete list of expected names, in order; an extra member fails the case just as a
  // missing one does.
  std::vector<std::string> members;
};

// Pairs most records in a sparse and a filled form, so that each optional member is seen both
// absent and present. A new optional member belongs in the filled list only, at the position where
// the encoder writes it.
std::vector<MemberCase> memberCases() {
  Tab bareTab = NewTab("", false);
  // The two shortcuts are opposites: this one has no key and is customized, the next has a key and
  // is not. Each therefore shows one optional member written and the other left out.
  Shortcut clearedShortcut{"find", "find", "Find in Page", "Page", std::nullopt, true};
  Shortcut boundShortcut{"find", "find", "Find in Page", "Page", Key{0x46, true, false, false},
                         false};
  Extension bareExtension;
  // Initialised by position, so the values follow the declaration order of Extension. A field
  // inserted in the middle of that type shifts everything after it here.
  Extension fullExtension{"abcdefghijklmnopabcdefghijklmnop",
                          "Reader",
                          "2.1",
                          "Reads pages aloud",
                          {"storage"},
                          {"https://*/*"},
                          "options.html",
                          "popup.html",
                          true,
                          true,
                          "abcdefghijklmnopabcdefghijklmnop_2.1",
                          "Failed to load"};
  Download bareDownload;
  Download failedDownload;
  failedDownload.Error = "Network error";
  // False is left out for this member, so the defaults alone would not show where windowMaximized
  // is written.
  Settings maximized = Defaults();
  maximized.WindowMaximized = true;
  Session withWindows;
  withWindows.Windows.push_back(WindowSession{{}, "", 900, 700, true});
  // Sets the five optional members that an empty state omits.
  State full = Empty();
  full.Installing = "file";
  full.StorageError = "history cannot be read";
  full.Maximized = true;
  full.Fullscreen = true;
  full.UpdateReady = "1.0.4";

  const std::vector<std::string> tabAlways = {
      "id",        "url",          "title", "private", "pinned",  "unloaded", "loading",
      "canGoBack", "canGoForward", "muted", "volume",  "audible", "zoom"};
  std::vector<std::string> tabAll = tabAlways;
  tabAll.insert(tabAll.end(), {"error", "favicon", "unloadAt"});
  // Only the eleven names before windowMaximized. That member sits in the middle of the record, so
  // the two lists below each add their own tail instead of one extending the other.
  const std::vector<std::string> settingsAlways = {
      "searchEngine", "customSearchURL",   "tabLayout",   "sidebarVisible",
      "sidebarWidth", "transparentBorder", "theme",       "downloadDirectory",
      "alwaysOnTop",  "windowWidth",       "windowHeight"};
  std::vector<std::string> settingsBare = settingsAlways;
  settingsBare.insert(settingsBare.end(), {"closeAfterUnload", "camera", "microphone", "location"});
  std::vector<std::string> settingsMaximized = settingsAlways;
  settingsMaximized.insert(settingsMaximized.end(), {"windowMaximized", "closeAfterUnload",
                                                     "camera", "microphone", "location"});

  return {
      {"bare tab", toJson(bareTab), tabAlways},
      {"full tab", toJson(fullTab()), tabAll},
      {"visit",
       toJson(Visit{"v", "https://a.example/", "A", at("2024-01-02T03:04:05Z")}),
       {"id", "url", "title", "visitedAt"}},
      {"saved link", toJson(SavedLink{}), {"id", "parentId", "title", "url", "folder"}},
      {"bare download",
       toJson(bareDownload),
       {"id", "url", "filename", "path", "received", "total", "state"}},
      {"failed download",
       toJson(failedDownload),
       {"id", "url", "filename", "path", "received", "total", "state", "error"}},
      {"bare extension",
       toJson(bareExtension),
       {"id", "name", "version", "summary", "permissions", "websiteAccess", "enabled"}},
      {"full extension",
       toJson(fullExtension),
       {"id", "name", "version", "summary", "permissions", "websiteAccess", "optionsPage",
        "actionPage", "enabled", "private", "folder", "error"}},
      {"bare key", toJson(Key{0x74, false, false, false}), {"code"}},
      {"full key", toJson(Key{0x30, true, true, true}), {"code", "ctrl", "alt", "shift"}},
      {"cleared shortcut",
       toJson(clearedShortcut),
       {"id", "action", "title", "group", "customized"}},
      {"bound default shortcut", toJson(boundShortcut), {"id", "action", "title", "group", "key"}},
      {"settings", toJson(Defaults()), settingsBare},
      {"maximized settings", toJson(maximized), settingsMaximized},
      {"session", toJson(Session{}), {"tabs", "activeId"}},
      {"session with windows", toJson(withWindows), {"tabs", "activeId", "windows"}},
      {"window", toJson(WindowSession{}), {"tabs", "activeId", "width", "height"}},
      {"maximized window",
       toJson(withWindows.Windows.front()),
       {"tabs", "activeId", "width", "height", "maximized"}},
      {"full state",
       toJson(full),
       {"tabs", "activeId", "history", "saved", "downloads", "extensions", "installing",
        "shortcuts", "settings", "version", "storageError", "packaged", "maximized", "fullscreen",
        "updateReady"}},
  };
}

TEST(JsonFormTest, MembersInOrderWithEmptyOnesLeftOut) {
  // Expectations rather than assertions, so one run reports each record whose members differ, by
  // name.
  for (const MemberCase& test : memberCases()) {
    EXPECT_THAT(memberNames(test.json), ElementsAreArray(test.members)) << test.name;
  }
}

// An empty list must be written as [] and not as null or left out, for lists inside a record and
// for a list encoded on its own.
TEST(JsonFormTest, ListsAreArraysEvenWhenEmpty) {
  const Json session = toJson(Session{});
  EXPECT_TRUE(session["tabs"].is_array());
  const Json extension = toJson(Extension{});
  EXPECT_TRUE(extension["permissions"].is_array());
  EXPECT_TRUE(extension["websiteAccess"].is_array());
  EXPECT_TRUE(toJson(std::vector<Tab>{}).is_array());
}

TEST(JsonFormTest, TimesKeepFractionAndOffset) {
  // The time must come back as written: four fraction digits, neither padded nor cut, and its own
  // offset. Converted to UTC it would read 2024-01-01T21:34:05.1234Z, on another day.
  const Visit visit{"v", "https://a.example/", "A", at("2024-01-02T03:04:05.1234+05:30")};
  EXPECT_EQ(toJson(visit)["visitedAt"], "2024-01-02T03:04:05.1234+05:30");
  const Visit utc{"v", "https://a.example/", "A", at("2024-01-02T03:04:05Z")};
  EXPECT_EQ(toJson(utc)["visitedAt"], "2024-01-02T03:04:05Z");
}

TEST(JsonFormTest, CustomisationsMapClearedShortcutsToNull) {
  // A cleared shortcut needs an explicit null here, since leaving it out would lose the entry; a
  // Shortcut record simply omits its key. In the expected text 0x50 appears as 80, and the false
  // alt and shift are left out.
  const std::map<std::string, std::optional<Key>> customisations = {
      {"find", Key{0x50, true, false, false}}, {"open-tabs", std::nullopt}};
  EXPECT_EQ(dumpJson(toJson(customisations)),
            R"({"find":{"code":80,"ctrl":true},"open-tabs":null})");
}

// Decodes into a value-initialised record, so a member that is not written or not read comes back
// as its default and breaks the caller's comparison. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
template <typename Record>
Record roundTrip(const Record& record) {
  Record decoded{};
  EXPECT_TRUE(decodeJson(parseJson(dumpJson(toJson(record))).value(), decoded).ok());
  return decoded;
}

// Values differ from the type's defaults wherever a lost member should be noticed. Fields left
// empty test the other half: an omitted member has to read back as empty.
TEST(JsonDecodeTest, EveryRecordReadsBackWhatWasWritten) {
  State state = Empty();
  state.Tabs = {fullTab(), NewTab("", true)};
  state.ActiveID = state.Tabs.front().ID;
  state.History = {Visit{"v1", "https://a.example/", "A", at("2024-01-02T03:04:05.5-08:00")}};
  state.Saved = {SavedLink{"f", "", "Folder", "", true},
                 SavedLink{"l", "f", "L", "https://l/", false}};
  Download download{"7", "https://d/x.zip", "x.zip", "/tmp/x.zip", 10, 20, "downloading", ""};
  state.Downloads = {download};
  state.Extensions = {Extension{"abcdefghijklmnopabcdefghijklmnop",
                                "Reader",
                                "2.1",
                                "",
                                {"tabs"},
                                {},
                                "",
                                "popup.html",
                                true,
                                false,
                                "folder",
                                ""}};
  state.Installing = "file";
  state.StorageError = "problem";
  state.Packaged = true;
  state.UpdateReady = "1.0.4";
  // Without a key the member is omitted from the JSON, and decoding must not bring the default
  // binding back.
  state.Shortcuts.front().Key.reset();
  state.Shortcuts.front().Customized = true;
  Session session{state.Tabs, state.ActiveID, {WindowSession{state.Tabs, "x", 900, 700, true}}};

  EXPECT_EQ(roundTrip(state), state);
  EXPECT_EQ(roundTrip(session), session);
  EXPECT_EQ(roundTrip(download), download);
  EXPECT_EQ(roundTrip(state.History), state.History);
  // Checks the offset by itself, -28800 seconds, so the test does not depend on whether comparing
  // two times takes the offset into account.
  EXPECT_EQ(roundTrip(state.History).front().VisitedAt.offsetSeconds(), -8 * 3600);
}

TEST(JsonDecodeTest, MissingMembersKeepTheCurrentValuesAndUnknownOnesAreIgnored) {
  Settings settings = Defaults();
  ASSERT_TRUE(
      decodeJson(parseJson(R"({"theme":"dark","somethingNew":[1,2]})").value(), settings).ok());
  Settings expected = Defaults();
  expected.Theme = "dark";
  EXPECT_EQ(settings, expected);

  // The three decodes build on the same shortcut. Only shift is given first, so the code 0x46 and
  // ctrl remain and shift joins them; afterwards an explicit null removes the key, which a missing
  // member would not do.
  Shortcut shortcut{"find", "find", "Find", "Page", Key{0x46, true, false, false}, false};
  ASSERT_TRUE(decodeJson(parseJson(R"({"key":{"shift":true}})").value(), shortcut).ok());
  EXPECT_EQ(shortcut.Key, (Key{0x46, true, false, true})) << "a key is read over the current one";
  ASSERT_TRUE(decodeJson(parseJson(R"({"key":null,"customized":true})").value(), shortcut).ok());
  EXPECT_EQ(shortcut.Key, std::nullopt) << "null clears the chord";
  EXPECT_TRUE(shortcut.Customized);
}

TEST(JsonDecodeTest, NullRecordsAreLeftAloneAndNullListsBecomeEmpty) {
  State state = Empty();
  // The list needs an entry beforehand, otherwise finding it empty would prove nothing.
  state.History = {Visit{"v", "https://a/", "A", Time::now()}};
  ASSERT_TRUE(decodeJson(parseJson(R"({"settings":null,"history":null})").value(), state).ok());
  EXPECT_EQ(state.Settings, Defaults());
  EXPECT_TRUE(state.History.empty());
}

TEST(JsonDecodeTest, MistypedMembersAreRefusedWithTheirName) {
  struct Case {
    const char* json;
    // Text the error must contain. A wrong list element such as 7 has no member name of its own,
    // so that case looks for the expected kind instead.
    const char* mentions;
  };
  // Each text is well-formed JSON, so the refusal has to come from decoding. In nested records the
  // innermost member is named: "zoom", not "tabs". 1e40 and -1e30 are numbers but lie outside any
  // 64-bit integer, and 2.5 would lose its fraction.
  const Case cases[] = {
      {R"({"tabs":"none"})", "\"tabs\""},
      {R"({"tabs":[{"zoom":"big"}]})", "\"zoom\""},
      {R"({"tabs":[7]})", "object"},
      {R"({"history":[{"visitedAt":"yesterday"}]})", "\"visitedAt\""},
      {R"({"history":[{"visitedAt":12}]})", "\"visitedAt\""},
      {R"({"settings":{"sidebarWidth":1e40}})", "\"sidebarWidth\""},
      {R"({"settings":{"sidebarWidth":2.5}})", "\"sidebarWidth\""},
      {R"({"shortcuts":[{"key":{"ctrl":"yes"}}]})", "\"ctrl\""},
      {R"({"downloads":[{"received":-1e30}]})", "\"received\""},
  };
  for (const Case& test : cases) {
    // A new state for each case, so that nothing a failed decode left behind reaches the next one.
    State state = Empty();
    const Status decoded = decodeJson(parseJson(test.json).value(), state);
    // Must stop here on success, because the next statement reads the error.
    ASSERT_FALSE(decoded.ok()) << test.json << " was accepted";
    EXPECT_NE(decoded.error().message().find(test.mentions), std::string::npos)
        << test.json << ": " << decoded.error().message();
  }
}

}  // namespace
}  // namespace pembrel::model
