// The background writer: saves are written off the caller's thread, in order, the newest one
// replacing those that wait, and none is lost when the writer ends.

#include "model/store_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "model/operations.h"
#include "store_folder.h"
#include "store_generations.h"

namespace pembrel::model {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

const generations::Shape kShape{.pins = 1, .tabs = 2, .visits = 20, .links = 3};

// The generation the store in `dir` restores, record by record.
std::vector<int> restoredGenerations(const std::filesystem::path& dir) {
  const generations::Checked checked = generations::checkRestored(dir, kShape);
  EXPECT_THAT(checked.problems, ::testing::IsEmpty());
  return checked.found.inWritingOrder();
}

// Hands generation `number` to the writer; its result lands in `result`.
void submit(StoreWriter& writer, int number, std::optional<Status>& result) {
  const State state = generations::generation(number, kShape);
  writer.submit(writer.take(state, PersistentSession(state)),
                [&result](const Status& saved) { result = saved; });
}

TEST(StoreWriterTest, SavesThatWaitAreReplacedByTheNewestAndAllHearOfIt) {
  StoreFolder folder;
  RenameLog renames;
  StoreWriter writer(std::make_shared<Store>(folder.path()));
  std::optional<Status> first, second, third;

  renames.closeGate();
  submit(writer, 1, first);
  renames.awaitWaiting();  // the first save is being written
  submit(writer, 2, second);
  submit(writer, 3, third);
  renames.openGate();
  writer.wait();

  EXPECT_THAT(restoredGenerations(folder.path()), ElementsAre(3, 3, 3, 3, 3));
  // Two whole saves, five records with a backup each: the second save was never written.
  EXPECT_THAT(renames.take(), SizeIs(2 * 5 * 2));
  for (const std::optional<Status>* result : {&first, &second, &third}) {
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(**result);
  }
}

TEST(StoreWriterTest, TheLastSaveIsWrittenBeforeTheWriterEnds) {
  StoreFolder folder;
  std::optional<Status> first, last;
  {
    RenameLog renames;
    StoreWriter writer(std::make_shared<Store>(folder.path()));
    renames.closeGate();
    submit(writer, 1, first);
    renames.awaitWaiting();
    submit(writer, 2, last);
    renames.openGate();
  }
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(*last);
  EXPECT_THAT(restoredGenerations(folder.path()), ElementsAre(2, 2, 2, 2, 2));
}

TEST(StoreWriterTest, AFailedSaveIsReported) {
  StoreFolder folder;
  const std::filesystem::path gone = folder.path() / "gone";
  StoreWriter writer(std::make_shared<Store>(gone));
  std::optional<Status> result;
  submit(writer, 1, result);
  writer.wait();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_THAT(result->error().message(), ::testing::HasSubstr("gone"));
}

TEST(StoreWriterTest, TakingASaveSharesTheRecordsThatDidNotChange) {
  StoreFolder folder;
  StoreWriter writer(std::make_shared<Store>(folder.path()));
  State state = generations::generation(1, kShape);
  const PersistedRecords before = writer.take(state, PersistentSession(state));
  state.History.erase(state.History.begin());
  const PersistedRecords after = writer.take(state, PersistentSession(state));
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.session, before.session);
  EXPECT_EQ(after.pins, before.pins);
  EXPECT_EQ(after.saved, before.saved);
  EXPECT_NE(after.history, before.history);
  EXPECT_EQ(*after.history, state.History);
}

}  // namespace
}  // namespace pembrel::model
