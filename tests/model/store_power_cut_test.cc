// A power cut during saves keeps only what was flushed. Whatever it keeps of the rest, Restore
// must give every record whole, from the save being written or the one before, and never lose
// a save that had finished. The benchmark suite runs the same with many more cut points.

#include "store_power_cut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace pembrel::model {
namespace {

// Small records: the check is about which writes survive, not how many bytes they hold.
constexpr generations::Shape kShape{.pins = 2, .tabs = 3, .visits = 40, .links = 10};

TEST(StorePowerCutTest, EveryRecordIsWholeAndNoFinishedSaveIsLost) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const powercut::Report report = powercut::runPowerCuts(3, 25, seed, kShape);
  EXPECT_THAT(report.problems, ::testing::IsEmpty());
  EXPECT_EQ(report.cutPoints, 25);
  EXPECT_EQ(report.images, 25 * static_cast<int>(powercut::everyCut().size()));
}

// The check itself: a writer that leaves out a flush that its safety rests on is caught.
TEST(StorePowerCutTest, AWriterThatSkipsAFlushIsCaught) {
  const struct {
    const char* skipped;
    powercut::Omissions omit;
  } cases[] = {
      {"the file's flush before the rename", {.fileSyncs = true, .folderSyncs = false}},
      {"the folder's flush after the rename", {.fileSyncs = false, .folderSyncs = true}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.skipped);
    const powercut::Report report = powercut::runPowerCuts(3, 20, 7, kShape, each.omit);
    EXPECT_GT(report.failedImages, 0);
  }
}

}  // namespace
}  // namespace pembrel::model
