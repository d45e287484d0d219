/*
 * Drives a real store over files on disk and compares what Save, Load, Persist and Restore return
 * with what they leave in the folder. A test usually plants bytes, or a folder that gets in the
 * way, under a record's file names, runs one call and then checks the status, the destination
 * value and the remaining files. The typed tests hold two rules against the sample of each listed
 * record type; the tests after them look at single records first and at a whole State later. Order
 * matters within a test: a Load that fails blocks later Saves of that record until a Load
 * succeeds, and snapshots are taken after planting and before the store runs.
 */
#include "model/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/operations.h"
#include "model/shortcuts.h"

namespace pembrel::model {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A fresh store folder per test, removed afterwards.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pembrel-store-XXXXXX").string();
    // mkdtemp puts the folder's real name in place of the X's inside the string itself, so the
    // pattern must be writable and is copied to dir only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path path(const std::string& fileName) const { return dir / fileName; }

  void write(const std::string& fileName, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the store opens it. Earlier content is replaced.
    std::ofstream(path(fileName), std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as an empty string, so tests that care whether a file is
  // there ask exists.
  std::string read(const std::string& fileName) const {
    std::ifstream in(path(fileName), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  bool exists(const std::string& fileName) const { return fs::exists(path(fileName)); }

  // Every file of the folder with its bytes, to show that nothing was touched.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // Folders planted to block a write have no bytes and are left out. Comparing two of these
      // maps shows an added, a removed and a changed file alike.
      if (entry.is_regular_file()) {
        files[entry.path().filename().string()] = read(entry.path().filename().string());
      }
    }
    return files;
  }

  // Names left over from unfinished writes. An empty list after a save, even a failed one, shows
  // that the store cleaned up after itself.
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".pembrel-")) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  fs::path dir;
};

unsigned mode(const fs::path& path) {
  // Zeroed first, so that a failed stat gives mode 0, which matches none of the expected modes. An
  // ASSERT cannot be used here because the function returns a value.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

Time at(const char* text) {
  // The text must parse, because the result is unwrapped without a check.
  return Time::parseRfc3339(text).value();
}

// The recognisable settings of these tests: a sidebar of 300 lies below the limit of 400 that
// Restore applies, so it comes back unchanged when a whole state is restored.
Settings darkSettings() {
  Settings settings = Defaults();
  settings.Theme = "dark";
  settings.SidebarWidth = 300;
  return settings;
}

// One meaningful value of every record the store keeps, for the checks that hold for all.
template <typename Record>
Record sample();
template <>
Settings sample() {
  return darkSettings();
}
template <>
Session sample() {
  // One tab serves both the session's own list and the nested window, so neither list is empty and
  // both active IDs name a tab that is present.
  Tab tab = NewTab("https://example.com/", false);
  return Session{{tab}, tab.ID, {WindowSession{{tab}, tab.ID, 900, 700, true}}};
}
template <>
std::vector<Tab> sample() {
  Tab tab = NewTab("https://pinned.example/", false);
  tab.Pinned = true;
  return {tab};
}
template <>
std::vector<Visit> sample() {
  // The quarter second and the +01:00 offset send a fraction and a time zone through the round
  // trip.
  return {Visit{ID(), "https://a.example/", "A", at("2024-03-01T09:30:00.25+01:00")}};
}
template <>
std::vector<SavedLink> sample() {
  // The link carries the folder's ID "f" as its second member, so the list holds an item that
  // refers to another.
  return {SavedLink{"f", "", "Folder", "", true}, SavedLink{"l", "f", "Link", "https://l/", false}};
}
template <>
std::vector<Extension> sample() {
  return {Extension{"abcdefghijklmnopabcdefghijklmnop",
                    "Reader",
                    "1.0",
                    "",
                    {"storage"},
                    {},
                    "",
                    "",
                    true,
                    false,
                    "abcdefghijklmnopabcdefghijklmnop",
                    ""}};
}
template <>
Customisations sample() {
  // Covers both kinds of entry: a command with a key, and one with none, which is stored as null.
  // The code 0x50 is the 80 that appears in the file.
  return {{"find", Key{0x50, true, false, false}}, {"open-tabs", std::nullopt}};
}

// Tests of this fixture reach the helpers through this->, since the base class depends on the
// record type. A type added to the list below also needs its own sample(), because the general
// template has no body and the tests would not link.
template <typename Record>
class StoredRecordTest : public StoreTest {};
using Records = ::testing::Types<Settings, Session, std::vector<Tab>, std::vector<Visit>,
                                 std::vector<SavedLink>, std::vector<Extension>, Customisations>;
TYPED_TEST_SUITE(StoredRecordTest, Records);

TYPED_TEST(StoredRecordTest, SaveWritesFileAndBackupThatLoadReadsBack) {
  Store store(this->dir);
  const TypeParam value = sample<TypeParam>();
  ASSERT_TRUE(store.Save("record", value));

  // Save leaves two identical copies, so either one can stand in for the other. Both are readable
  // and writable by the owner alone.
  const std::string bytes = this->read("record.json");
  EXPECT_EQ(this->read("record.backup.json"), bytes);
  EXPECT_THAT(bytes, ::testing::EndsWith("\n"));
  EXPECT_EQ(mode(this->path("record.json")), 0600u);
  EXPECT_EQ(mode(this->path("record.backup.json")), 0600u);
  EXPECT_THAT(this->temporaryFiles(), IsEmpty());

  // Load keeps destination members that the file lacks, so it starts from an empty value here:
  // starting from the sample would hide a member that was not written.
  TypeParam loaded{};
  ASSERT_TRUE(store.Load("record", loaded));
  EXPECT_EQ(loaded, value);
}

TYPED_TEST(StoredRecordTest, DamagedFileWithoutBackupIsBlockedAndLeftAlone) {
  Store store(this->dir);
  this->write("record.json", "{\"truncated\": [");
  const auto before = this->snapshot();

  // The destination starts with real content, so a decoder that filled it in before noticing the
  // damage would be caught.
  const TypeParam original = sample<TypeParam>();
  TypeParam destination = original;
  const Status loaded = store.Load("record", destination);
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().message(),
              StartsWith("record cannot be read; its original files have been preserved: "));
  EXPECT_EQ(destination, original);

  // The value is valid, yet saving it is refused: the damaged file is the only copy of the record,
  // and its bytes may still be worth recovering.
  const Status saved = store.Save("record", original);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "record has unrecoverable data; refusing to overwrite it");
  EXPECT_EQ(this->snapshot(), before);
}

// Pins the exact text. The key for "find" has one modifier set and two clear, and only the set one
// is written, while a command without a key still gets its null.
TEST_F(StoreTest, FileEncodingIsIndentedByTwoSpacesWithAFinalLineFeed) {
  Store store(dir);
  ASSERT_TRUE(store.Save("shortcuts", sample<Customisations>()));
  EXPECT_EQ(read("shortcuts.json"),
            "{\n"
            "  \"find\": {\n"
            "    \"code\": 80,\n"
            "    \"ctrl\": true\n"
            "  },\n"
            "  \"open-tabs\": null\n"
            "}\n");
}

// With neither file nor backup, Load succeeds and changes nothing, so a caller can fill the
// destination with defaults beforehand and keep them on a first start.
TEST_F(StoreTest, NothingSavedYetLeavesTheDestinationAlone) {
  Store store(dir);
  Settings settings = darkSettings();
  EXPECT_TRUE(store.Load("settings", settings));
  EXPECT_EQ(settings, darkSettings());
  EXPECT_THAT(snapshot(), IsEmpty());
}

TEST_F(StoreTest, MembersMissingFromTheFileKeepTheDestinationContent) {
  Store store(dir);
  // The theme changes from dark to light, the sidebar width stays at 300 because the file does not
  // mention it, and the unknown member is ignored without an error.
  write("settings.json", R"({"theme": "light", "unknownMember": 1})");
  Settings settings = darkSettings();
  ASSERT_TRUE(store.Load("settings", settings));
  Settings expected = darkSettings();
  expected.Theme = "light";
  EXPECT_EQ(settings, expected);
}

// Repairs from the backup: what the destination gets, what the primary file holds afterwards, and
// whether the damaged bytes are kept aside.
TEST_F(StoreTest, GoodBackupRepairsTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> primary;  // none: the file is missing
    bool keepsUnreadable;
  };
  // Valid JSON of the wrong type, or with a number too large for a double such as 1e400, is
  // treated like truncated text. A missing or zero-byte file has no bytes to set aside, so the
  // last two cases expect no unreadable copy.
  const Case cases[] = {
      {"damaged JSON", std::string("{\"theme\": \"li"), true},
      {"wrong form", std::string(R"({"sidebarWidth": "wide"})"), true},
      {"a list instead of an object", std::string("[1, 2]"), true},
      {"a number out of range", std::string(R"({"sidebarWidth": 1e400})"), true},
      {"missing", std::nullopt, false},
      {"zero bytes", std::string(), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts with an empty folder; otherwise the unreadable copy from one case would be
    // found by the next.
    fs::remove_all(dir);
    fs::create_directory(dir);
    {
      Store writer(dir);
      ASSERT_TRUE(writer.Save("settings", darkSettings()));
    }
    // Taken before the damage is planted, as the byte-for-byte target for both files after the
    // repair.
    const std::string good = read("settings.backup.json");
    if (test.primary) {
      write("settings.json", *test.primary);
    } else {
      fs::remove(path("settings.json"));
    }

    Store store(dir);
    // Starts from the defaults, so the dark settings can have come only from the backup.
    Settings settings = Defaults();
    ASSERT_TRUE(store.Load("settings", settings));
    EXPECT_EQ(settings, darkSettings());
    EXPECT_EQ(read("settings.json"), good);
    EXPECT_EQ(read("settings.backup.json"), good);
    EXPECT_EQ(exists("settings.unreadable.json"), test.keepsUnreadable);
    if (test.keepsUnreadable) {
      EXPECT_EQ(read("settings.unreadable.json"), *test.primary);
      EXPECT_EQ(mode(path("settings.unreadable.json")), 0600u);
    }
    EXPECT_THAT(temporaryFiles(), IsEmpty());
    EXPECT_TRUE(store.Save("settings", Defaults())) << "a repaired record may be saved again";
  }
}

TEST_F(StoreTest, UnreadableBackupBlocksTheRecordWithTheFirstError) {
  struct Case {
    const char* name;
    std::optional<std::string> primary;
    std::optional<std::string> backup;
    const char* cause;  // part of the first error's text
  };
  // The reported cause is the primary file's, even if the backup failed too: in the fourth case
  // the text says that a file does not exist, not that the backup is bad JSON. A zero-byte file
  // without a backup is an error, unlike a file that was never there.
  const Case cases[] = {
      {"both damaged", std::string("{"), std::string("nonsense"), "not valid JSON"},
      {"damaged, no backup", std::string("{"), std::nullopt, "not valid JSON"},
      {"zero bytes, no backup", std::string(), std::nullopt, "not valid JSON"},
      {"missing, damaged backup", std::nullopt, std::string("{"), "does not exist"},
      {"wrong form, no backup", std::string(R"({"theme": 3})"), std::nullopt, "\"theme\""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (test.primary) {
      write("settings.json", *test.primary);
    }
    if (test.backup) {
      write("settings.backup.json", *test.backup);
    }
    const auto before = snapshot();

    Store store(dir);
    Settings settings = darkSettings();
    const Status loaded = store.Load("settings", settings);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().message(),
                StartsWith("settings cannot be read; its original files have been preserved: "));
    EXPECT_THAT(loaded.error().message(), HasSubstr(test.cause));
    ASSERT_NE(loaded.error().cause(), nullptr) << "the first error stays attached";
    EXPECT_EQ(settings, darkSettings());

    EXPECT_FALSE(store.Save("settings", Defaults()));
    EXPECT_TRUE(store.Save("history", std::vector<Visit>{})) << "other records are still saved";
    // The history save has just made these two files. They are removed so that the folder can be
    // compared with the snapshot taken before it.
    fs::remove(path("history.json"));
    fs::remove(path("history.backup.json"));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(StoreTest, ARepairedFileUnblocksTheRecordAtTheNextLoad) {
  Store store(dir);
  write("saved.json", "[");
  std::vector<SavedLink> saved;
  ASSERT_FALSE(store.Load("saved", saved));
  ASSERT_FALSE(store.Save("saved", saved));

  // Stands for a repair made outside the store. The block belongs to the last Load, not to the
  // store's whole lifetime, so the same object reads the file and may save the record again.
  write("saved.json", R"([{"id": "x", "title": "Kept", "url": "https://x/"}])");
  ASSERT_TRUE(store.Load("saved", saved));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.front().Title, "Kept");
  EXPECT_TRUE(store.Save("saved", saved));
}

// A folder where a file should be makes the rename fail, as a full or failing disk would.
TEST_F(StoreTest, AFailedBackupWriteLeavesThePrimaryFileAsItWas) {
  Store store(dir);
  ASSERT_TRUE(store.Save("settings", Defaults()));
  const std::string old = read("settings.json");
  // The file has to go first, because a folder cannot be created where a file stands.
  fs::remove(path("settings.backup.json"));
  fs::create_directories(path("settings.backup.json") / "in-the-way");

  // Save writes the backup before the primary file and stops when that fails. In the opposite
  // order, the old content would already be gone here.
  EXPECT_FALSE(store.Save("settings", darkSettings()));
  EXPECT_EQ(read("settings.json"), old);
  EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(StoreTest, AFailedPrimaryWriteIsReportedAndTheBackupHoldsTheNewContent) {
  Store store(dir);
  fs::create_directories(path("settings.json") / "in-the-way");
  const Status saved = store.Save("settings", darkSettings());
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().message(), HasSubstr("settings.json"));
  Settings fromBackup;
  // Decodes the backup's bytes directly, because Load would turn to settings.json first, where the
  // folder stands.
  EXPECT_EQ(decodeStoredValue(read("settings.backup.json"), &fromBackup).value(), darkSettings());
  EXPECT_THAT(temporaryFiles(), IsEmpty());
}

// When the damaged bytes cannot be set aside, the good backup must survive the run: loading
// fails and the record stays blocked instead of being saved over with defaults.
TEST_F(StoreTest, AFailedRepairKeepsEveryFileAndBlocksTheRecord) {
  {
    Store writer(dir);
    ASSERT_TRUE(writer.Save("history", sample<std::vector<Visit>>()));
  }
  write("history.json", "[{");
  // Blocks the step that sets the damaged bytes aside, which the repair must finish before it may
  // replace the primary file.
  fs::create_directories(path("history.unreadable.json") / "in-the-way");
  const auto before = snapshot();

  Store store(dir);
  std::vector<Visit> history;
  EXPECT_FALSE(store.Load("history", history));
  // The backup is still readable, but its content is not handed over when the repair fails, so the
  // caller is not left with a value that it cannot save.
  EXPECT_THAT(history, IsEmpty());
  EXPECT_FALSE(store.Save("history", history));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoreTest, DecodeStoredValueRefusesAMissingDestinationAndKeepsTheGivenOne) {
  // The type is spelled out because it cannot be deduced from nullptr.
  const Result<Settings> missing = decodeStoredValue<Settings>("{}", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "storage destination must be a non-nil pointer");

  const Settings current = darkSettings();
  // Decoding starts from a copy of the given value: the width of 300 carries over into the result,
  // while the original stays dark.
  const Result<Settings> decoded = decodeStoredValue(R"({"theme": "light"})", &current);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value().Theme, "light");
  EXPECT_EQ(decoded.value().SidebarWidth, 300);
  EXPECT_EQ(current, darkSettings());

  // Refused are an empty text, a second value after the first, stray characters after a complete
  // value, and a string where an object is needed.
  for (const char* bad : {"", "{} {}", "null x", "\"text\""}) {
    EXPECT_FALSE(decodeStoredValue(bad, &current)) << bad;
  }
}

Tab tabWith(const std::string& id, const std::string& url) {
  Tab tab = NewTab(url, false);
  tab.ID = id;
  return tab;
}

TEST_F(StoreTest, PersistSavesTheWindowsOwnRecords) {
  State state = Empty();
  Tab pinned = tabWith("pin", "https://pinned.example/");
  pinned.Pinned = true;
  // These members describe a running page. They are set here so that the test can see Persist
  // reset them, while the title must survive.
  pinned.Loading = true;
  pinned.Audible = true;
  pinned.Error = "failed";
  pinned.UnloadAt = "2024-01-01T00:00:00Z";
  pinned.Title = "Pinned";
  Tab privatePinned = tabWith("private-pin", "https://secret.example/");
  privatePinned.Pinned = true;
  privatePinned.Private = true;
  Tab regular = tabWith("regular", "https://regular.example/");
  Tab privateTab = tabWith("private", "https://secret.example/");
  privateTab.Private = true;
  // The four tabs combine pinned or not with private or not. The ordinary pinned one goes to pins,
  // the ordinary unpinned one to session, and neither private one is written anywhere.
  state.Tabs = {pinned, privatePinned, regular, privateTab};
  state.ActiveID = "regular";
  state.Settings = darkSettings();
  state.History = sample<std::vector<Visit>>();
  state.Saved = sample<std::vector<SavedLink>>();

  Store store(dir);
  ASSERT_TRUE(store.Persist(state));
  EXPECT_FALSE(exists("extensions.json")) << "extensions are saved by the install flow";
  EXPECT_FALSE(exists("shortcuts.json")) << "shortcuts are saved when they change";

  std::vector<Tab> pins;
  ASSERT_TRUE(store.Load("pins", pins));
  Tab expectedPin = pinned;
  expectedPin.Unloaded = true;
  expectedPin.Loading = false;
  expectedPin.Audible = false;
  expectedPin.Error.clear();
  expectedPin.UnloadAt.clear();
  EXPECT_EQ(pins, std::vector<Tab>{expectedPin});

  Session session;
  ASSERT_TRUE(store.Load("session", session));
  ASSERT_EQ(session.Tabs.size(), 1u);
  EXPECT_EQ(session.Tabs.front().ID, "regular");
  EXPECT_EQ(session.ActiveID, "regular");
  EXPECT_THAT(session.Windows, IsEmpty());

  Settings settings;
  ASSERT_TRUE(store.Load("settings", settings));
  EXPECT_EQ(settings, darkSettings());
  std::vector<Visit> history;
  ASSERT_TRUE(store.Load("history", history));
  EXPECT_EQ(history, state.History);
  std::vector<SavedLink> saved;
  ASSERT_TRUE(store.Load("saved", saved));
  EXPECT_EQ(saved, state.Saved);
  EXPECT_THAT(temporaryFiles(), IsEmpty());
}

TEST_F(StoreTest, PersistCarriesOnPastBlockedRecordsAndJoinsTheirErrors) {
  write("session.json", "{");
  write("saved.json", "{");
  Store store(dir);
  // Restore has to run first: its failed loads are what block the two damaged records before
  // Persist tries to write them.
  Restored restored = store.Restore();
  ASSERT_TRUE(restored.error);

  const Status persisted = store.Persist(restored.state);
  ASSERT_FALSE(persisted);
  // The messages are joined by a line feed in writing order. Pins and history come after the
  // blocked session in that order, so their files show that Persist did not stop at the first
  // error.
  EXPECT_EQ(persisted.error().message(),
            "session has unrecoverable data; refusing to overwrite it\n"
            "saved has unrecoverable data; refusing to overwrite it");
  EXPECT_TRUE(exists("settings.json"));
  EXPECT_TRUE(exists("pins.json"));
  EXPECT_TRUE(exists("history.json"));
  EXPECT_EQ(read("session.json"), "{");
  EXPECT_EQ(read("saved.json"), "{");
}

TEST_F(StoreTest, FirstStartRestoresOneBlankTabAndDefaults) {
  Store store(dir);
  const Restored restored = store.Restore();
  EXPECT_FALSE(restored.error);
  const State& state = restored.state;
  ASSERT_EQ(state.Tabs.size(), 1u);
  EXPECT_EQ(state.Tabs.front().URL, "");
  EXPECT_EQ(state.Tabs.front().Title, "New Tab");
  EXPECT_FALSE(state.Tabs.front().Private);
  EXPECT_FALSE(state.Tabs.front().Unloaded);
  EXPECT_EQ(state.ActiveID, state.Tabs.front().ID);
  // The expected value is normalised too, since Restore does this to the settings whether or not a
  // file was found.
  EXPECT_EQ(state.Settings, NormalizeSettings(Defaults()));
  EXPECT_EQ(state.Shortcuts, Shortcuts({}));
  EXPECT_THAT(state.History, IsEmpty());
  EXPECT_THAT(state.Saved, IsEmpty());
  EXPECT_THAT(state.Extensions, IsEmpty());
  EXPECT_THAT(snapshot(), IsEmpty()) << "restoring writes nothing";
}

TEST_F(StoreTest, RestoreRebuildsTabsPinsFirst) {
  // The first pin carries loading, audible and error values that must not come back, and the
  // private one must be dropped although it is pinned.
  write("pins.json", R"([
    {"id": "p1", "url": "https://pinned.example/", "title": "Pinned", "pinned": true,
     "volume": 1, "zoom": 1, "loading": true, "audible": true, "error": "boom"},
    {"id": "dup", "url": "https://pinned-dup.example/", "pinned": true, "volume": 1, "zoom": 1},
    {"id": "secret-pin", "url": "https://secret.example/", "private": true, "pinned": true}
  ])");
  write("session.json", R"json({
    "tabs": [
      {"id": "s1", "url": "example.com/page", "volume": 1, "zoom": 1},
      {"id": "dup", "url": "https://session-dup.example/", "volume": 1, "zoom": 1},
      {"id": "secret", "url": "https://secret.example/", "private": true},
      {"id": "script", "url": "javascript:alert(1)", "volume": 1, "zoom": 1},
      {"id": "ftp", "url": "ftp://files.example/", "volume": 1, "zoom": 1},
      {"id": "", "url": "https://no-id.example/", "volume": 1, "zoom": 1},
      {"id": "blank", "url": "", "title": "New Tab", "volume": 1, "zoom": 1, "unloaded": true},
      {"id": "s1", "url": "https://again.example/", "volume": 1, "zoom": 1}
    ],
    "activeId": "s1",
    "windows": [{"tabs": [], "activeId": "", "width": 900, "height": 700}]
  })json");
  // A bare null counts as an empty list and not as damage, so no error may be reported for it.
  write("history.json", "null");

  Store store(dir);
  const Restored restored = store.Restore();
  ASSERT_FALSE(restored.error) << restored.error->message();
  const State& state = restored.state;

  std::vector<std::string> urls;
  for (const Tab& tab : state.Tabs) {
    urls.push_back(tab.URL);
  }
  EXPECT_THAT(urls,
              ::testing::ElementsAre("https://pinned.example/", "https://pinned-dup.example/",
                                     "https://example.com/page", "https://no-id.example/", ""));
  EXPECT_EQ(state.Tabs[0].ID, "p1");
  EXPECT_EQ(state.Tabs[1].ID, "dup");
  EXPECT_EQ(state.Tabs[2].ID, "s1");
  EXPECT_EQ(state.Tabs[3].ID.size(), 24u) << "an empty ID gets a new one";
  EXPECT_EQ(state.ActiveID, "s1");

  // The file does not say that this tab is unloaded; Restore marks it so, because it has an
  // address whose page is not loaded yet.
  EXPECT_TRUE(state.Tabs[0].Unloaded);
  EXPECT_FALSE(state.Tabs[0].Loading);
  EXPECT_FALSE(state.Tabs[0].Audible);
  EXPECT_EQ(state.Tabs[0].Error, "");
  EXPECT_TRUE(state.Tabs[0].Pinned);
  EXPECT_EQ(state.Tabs[0].Title, "Pinned");
  EXPECT_FALSE(state.Tabs[4].Unloaded) << "a blank tab has nothing to load";
  EXPECT_THAT(state.History, IsEmpty());
}

TEST_F(StoreTest, RestoreBringsZoomAndVolumeIntoRange) {
  struct Case {
    double zoom, volume;
    bool muted;
    double expectedZoom, expectedVolume;
  };
  // Zooms of 0.25 and 5 are kept, but 0.1 and 7 become 1 and not the nearest limit. Volume is
  // first brought into 0 to 1, and a resulting 0 is kept only for a muted tab: -0.5 gives 0 when
  // muted and 1 when not.
  const Case cases[] = {
      {7, 1, false, 1, 1},       {0.1, 1, false, 1, 1},    {0.25, 1, false, 0.25, 1},
      {5, 1, false, 5, 1},       {1.5, 0, false, 1.5, 1},  {1, 0, true, 1, 0},
      {1, -0.5, true, 1, 0},     {1, -0.5, false, 1, 1},   {1, 1.7, true, 1, 1},
      {1, 0.42, false, 1, 0.42}, {1, 0.01, true, 1, 0.01},
  };
  Json tabs = Json::array();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The IDs must differ, since Restore drops a repeated one and the results would no longer line
    // up with the cases.
    tabs.push_back({{"id", "t" + std::to_string(i)},
                    {"url", "https://example.com/"},
                    {"zoom", cases[i].zoom},
                    {"volume", cases[i].volume},
                    {"muted", cases[i].muted}});
  }
  write("session.json", dumpJson(Json{{"tabs", tabs}, {"activeId", "t0"}}));

  Store store(dir);
  const State state = store.Restore().state;
  ASSERT_EQ(state.Tabs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state.Tabs[i].Zoom, cases[i].expectedZoom);
    EXPECT_EQ(state.Tabs[i].Volume, cases[i].expectedVolume);
  }
}

TEST_F(StoreTest, RestoreActivatesTheFirstTabWhenTheActiveOneIsGone) {
  // An ID that no tab has, the ID of a private tab that is dropped on restore, and no ID at the
  // end: in each case the first surviving tab takes over.
  for (const char* active : {"gone", "secret", ""}) {
    SCOPED_TRACE(active);
    write("session.json", std::string(R"({"tabs": [
        {"id": "a", "url": "https://a.example/", "volume": 1, "zoom": 1},
        {"id": "secret", "url": "https://s.example/", "private": true}],
      "activeId": ")") + active +
                              "\"}");
    Store store(dir);
    const State state = store.Restore().state;
    ASSERT_EQ(state.Tabs.size(), 1u);
    EXPECT_EQ(state.ActiveID, "a");
  }
}

TEST_F(StoreTest, RestoreAddsABlankTabWhenEveryTabWasDropped) {
  write("session.json", R"({"tabs": [{"id": "x", "url": "ftp://x/"}], "activeId": "x"})");
  Store store(dir);
  const State state = store.Restore().state;
  ASSERT_EQ(state.Tabs.size(), 1u);
  // The blank tab is a new one with its own ID, not the dropped tab with its address cleared, and
  // the active ID has to move to it from "x".
  EXPECT_NE(state.Tabs.front().ID, "x");
  EXPECT_EQ(state.Tabs.front().URL, "");
  EXPECT_EQ(state.ActiveID, state.Tabs.front().ID);
}

TEST_F(StoreTest, RestoreNormalisesSettingsAndAppliesShortcutCustomisations) {
  // The three members take different paths: 1000 is cut to the limit of 400, the unknown theme
  // falls back to "system", and the valid camera choice is kept.
  write("settings.json", R"({"sidebarWidth": 1000, "theme": "purple", "camera": "allow"})");
  // A null takes the key away from "find", while "back" gets a new one whose unmentioned modifiers
  // count as not pressed.
  write("shortcuts.json", R"({"find": null, "back": {"code": 78, "ctrl": true}})");
  write("extensions.json", R"([{"id": "abcdefghijklmnopabcdefghijklmnop", "name": "Reader"}])");

  Store store(dir);
  const Restored restored = store.Restore();
  ASSERT_FALSE(restored.error);
  const State& state = restored.state;
  EXPECT_EQ(state.Settings.SidebarWidth, 400);
  EXPECT_EQ(state.Settings.Theme, "system");
  EXPECT_EQ(state.Settings.Camera, "allow");
  EXPECT_EQ(state.Settings.WindowWidth, 816) << "missing members keep their defaults";
  EXPECT_EQ(state.Shortcuts,
            Shortcuts({{"find", std::nullopt}, {"back", Key{78, true, false, false}}}));
  ASSERT_EQ(state.Extensions.size(), 1u);
  EXPECT_EQ(state.Extensions.front().Name, "Reader");
}

TEST_F(StoreTest, RestoreReportsEveryUnreadableRecordInOrderAndKeepsTheRest) {
  write("shortcuts.json", "{");
  write("settings.json", "[");
  write("saved.json", R"([{"id": "x", "title": "Kept", "url": "https://x/"}])");

  Store store(dir);
  const Restored restored = store.Restore();
  ASSERT_TRUE(restored.error);
  const std::string text = restored.error->message();
  const size_t settingsAt = text.find("settings cannot be read");
  // The leading line feed makes the search match only where this message follows another, which
  // also checks how the errors are joined. The files were planted in the opposite order, so the
  // order found is that of Restore.
  const size_t shortcutsAt = text.find("\nshortcuts cannot be read");
  EXPECT_NE(settingsAt, std::string::npos) << text;
  EXPECT_NE(shortcutsAt, std::string::npos) << text;
  EXPECT_LT(settingsAt, shortcutsAt);
  EXPECT_EQ(restored.state.Settings, NormalizeSettings(Defaults()));
  EXPECT_EQ(restored.state.Shortcuts, Shortcuts({}));
  ASSERT_EQ(restored.state.Saved.size(), 1u);
  // Neither pins nor a session was planted, so the single tab is the blank one that Restore adds,
  // errors in other records notwithstanding.
  EXPECT_EQ(restored.state.Tabs.size(), 1u);
}

}  // namespace
}  // namespace pembrel::model
