// Persist writes only the records that changed since it last wrote them, and what it writes is
// byte for byte what encoding the whole record gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/files.h"
#include "base/json.h"
#include "model/operations.h"
#include "model/store.h"
#include "store_folder.h"
#include "store_generations.h"

namespace pembrel::model {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Lists the backup before the main file, as they are expected to be renamed into place.
// {"session", "history"} gives session.backup.json, session.json, history.backup.json,
// history.json. Callers compare in order, so the records must also be named in the order they are
// saved.
std::vector<std::string> filesOf(std::initializer_list<const char*> records) {
  std::vector<std::string> names;
  for (const char* record : records) {
    names.push_back(std::string(record) + ".backup.json");
    names.push_back(std::string(record) + ".json");
  }
  return names;
}

// Encodes from scratch with an indent of two and a final newline, independently of the texts the
// store keeps, which makes it the reference for the bytes on disk.
template <typename Record>
std::string wholeEncoding(const Record& value) {
  return dumpJson(toJson(value), 2) + "\n";
}

// Every record's files hold exactly the whole encoding of what `state` persists.
void expectFilesHold(const fs::path& dir, const State& state) {
  // No earlier records are passed, so all five are taken from the state and can be dereferenced
  // below.
  const PersistedRecords records = takeRecords(state, PersistentSession(state));
  const std::pair<const char*, std::string> expected[] = {
      {"settings", wholeEncoding(*records.settings)}, {"session", wholeEncoding(*records.session)},
      {"pins", wholeEncoding(*records.pins)},         {"history", wholeEncoding(*records.history)},
      {"saved", wholeEncoding(*records.saved)},
  };
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(readFile(dir / (std::string(name) + ".json")).value(), bytes) << name;
    EXPECT_EQ(readFile(dir / (std::string(name) + ".backup.json")).value(), bytes) << name;
  }
}

// The cases index into this data: Tabs[2], Saved[3] and the first ten visits must exist, and
// Tabs[2] must start unpinned or pinning it would change nothing.
const generations::Shape kShape{.pins = 2, .tabs = 3, .visits = 30, .links = 5};

// Makes one change between two saves and compares the renames of the second. One change can touch
// two records: a visit alters the tab in the session as well as the history, and pinning alters
// both session and pins.
TEST(StoreChanges, OnlyTheRecordsThatChangedAreWritten) {
  const struct {
    const char* change;
    std::function<void(State&)> apply;
    std::vector<std::string> written;
  } cases[] = {
      {"nothing", [](State&) {}, {}},
      {"a page visited",
       [](State& state) {
         state.Tabs[2].URL = "https://new.example/";
         state.History.insert(state.History.begin(),
                              Visit{"new-visit", "https://new.example/", "New", Time::now()});
       },
       filesOf({"session", "history"})},
      {"a setting", [](State& state) { state.Settings.Theme = "dark"; }, filesOf({"settings"})},
      {"a tab pinned", [](State& state) { state.Tabs[2].Pinned = true; },
       filesOf({"session", "pins"})},
      {"a saved link renamed", [](State& state) { state.Saved[3].Title = "Renamed"; },
       filesOf({"saved"})},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.change);
    // Declared before the store, so the folder is removed only after the store is destroyed.
    StoreFolder folder;
    Store store(folder.path());
    State state = generations::generation(1, kShape);
    // Kept in a variable because the second takeRecords receives its address.
    const PersistedRecords first = takeRecords(state, PersistentSession(state));
    ASSERT_TRUE(store.Persist(first));

    // Installed after the first save, so the log holds only what the second one renames.
    RenameLog renames;
    each.apply(state);
    ASSERT_TRUE(store.Persist(takeRecords(state, PersistentSession(state), &first)));
    EXPECT_THAT(renames.take(), ElementsAreArray(each.written));
    // Covers the skipped records too: their files must still match the state, so a change that was
    // wrongly skipped shows up here.
    expectFilesHold(folder.path(), state);
  }
}

// Persist(state) takes its records anew, so the store has to recognise them by content and not by
// identity.
TEST(StoreChanges, EqualRecordsTakenAgainAreNotWrittenAgain) {
  StoreFolder folder;
  Store store(folder.path());
  const State state = generations::generation(1, kShape);
  ASSERT_TRUE(store.Persist(state));
  RenameLog renames;
  ASSERT_TRUE(store.Persist(state));  // the records are copies, not the ones written
  EXPECT_THAT(renames.take(), IsEmpty());
}

TEST(StoreChanges, ARecordWhoseFileWentAwayIsWrittenAgain) {
  // Losing either file of the pair is enough, and both are then written again even though the
  // record itself did not change.
  for (const char* gone : {"history.json", "history.backup.json"}) {
    SCOPED_TRACE(gone);
    StoreFolder folder;
    Store store(folder.path());
    const State state = generations::generation(1, kShape);
    ASSERT_TRUE(store.Persist(state));
    fs::remove(folder.path() / gone);
    RenameLog renames;
    ASSERT_TRUE(store.Persist(state));
    EXPECT_THAT(renames.take(), ElementsAreArray(filesOf({"history"})));
    expectFilesHold(folder.path(), state);
  }
}

TEST(StoreChanges, ABlockedRecordIsRefusedAtEverySave) {
  StoreFolder folder;
  // A lone brace does not parse, and there is no backup beside it, so Restore has nothing to
  // recover the record from.
  ASSERT_TRUE(writePrivateFile(folder.path() / "saved.json", "{"));
  Store store(folder.path());
  Restored restored = store.Restore();
  ASSERT_TRUE(restored.error);
  // Saves twice, so that a refusal is not remembered as a completed write that a second save with
  // equal records could skip and report as successful.
  for (int save = 0; save < 2; ++save) {
    const Status persisted = store.Persist(restored.state);
    ASSERT_FALSE(persisted);
    EXPECT_EQ(persisted.error().message(),
              "saved has unrecoverable data; refusing to overwrite it");
  }
  // The damaged file must keep its exact bytes, since it is the only copy of that data.
  EXPECT_EQ(readFile(folder.path() / "saved.json").value(), "{");
}

// A list is encoded from the texts of the items it shares with the list written before; the
// result must not tell.
TEST(StoreChanges, AChangedListIsWrittenAsItsWholeEncoding) {
  // Each case strains the reuse of kept texts differently. Texts matched by ID alone would write
  // the old title, or confuse two visits that share an ID; the new title also needs its quotes and
  // line break escaped. The short lists test the separators and brackets around one item and none.
  const struct {
    const char* change;
    std::function<void(std::vector<Visit>&)> apply;
  } cases[] = {
      {"a visit first",
       [](std::vector<Visit>& history) {
         history.insert(history.begin(),
                        Visit{"first", "https://first.example/", "First", Time::now()});
       }},
      {"a visit gone", [](std::vector<Visit>& history) { history.erase(history.begin() + 7); }},
      {"a visit moved first",
       [](std::vector<Visit>& history) {
         // Moves the tenth visit to the front and shifts the nine before it back by one, so the
         // same items appear in another order.
         std::rotate(history.begin(), history.begin() + 9, history.begin() + 10);
       }},
      {"a title changed under the same ID",
       [](std::vector<Visit>& history) { history[4].Title = "Changed \"title\"\nacross lines"; }},
      {"two visits with one ID", [](std::vector<Visit>& history) { history[5] = history[6]; }},
      {"one visit left", [](std::vector<Visit>& history) { history.resize(1); }},
      {"no visits", [](std::vector<Visit>& history) { history.clear(); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.change);
    StoreFolder folder;
    Store store(folder.path());
    State state = generations::generation(1, kShape);
    // The first save gives the store item texts to reuse; without it the next save would have
    // nothing to share.
    ASSERT_TRUE(store.Persist(state));
    each.apply(state.History);
    ASSERT_TRUE(store.Persist(state));
    expectFilesHold(folder.path(), state);
    // And back: the texts kept from the changed list serve the next save as well.
    const State original = generations::generation(1, kShape);
    // After "no visits", for example, the whole list has to return although the list written last
    // had no items.
    ASSERT_TRUE(store.Persist(original));
    expectFilesHold(folder.path(), original);
  }
}

}  // namespace
}  // namespace pembrel::model
