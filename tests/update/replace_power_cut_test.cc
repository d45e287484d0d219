// A power cut while the update replaces the program keeps only what was flushed. Whatever it
// keeps of the rest, the program's name holds the old or the new program, whole. The
// benchmark suite runs the same with many more cut points.

#include "update/replace_power_cut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace pembrel::update {
namespace {

TEST(ReplacePowerCutTest, TheProgramIsTheOldOrTheNewOneWhole) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const powercut::Report report = testing::runReplacePowerCuts(25, seed);
  EXPECT_THAT(report.problems, ::testing::IsEmpty());
  EXPECT_EQ(report.cutPoints, 25);
  EXPECT_EQ(report.images, 25 * static_cast<int>(powercut::everyCut().size()));
}

// The check itself: a replacement that leaves out a flush its safety rests on is caught.
TEST(ReplacePowerCutTest, AReplacementThatSkipsAFlushIsCaught) {
  const struct {
    const char* skipped;
    powercut::Omissions omit;
  } cases[] = {
      {"the new file's flush before the rename", {.fileSyncs = true, .folderSyncs = false}},
      {"the folder's flush after the rename", {.fileSyncs = false, .folderSyncs = true}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.skipped);
    // Every operation is a cut point: the few that show the fault are all among them.
    const powercut::Report report = testing::runReplacePowerCuts(200, 7, each.omit);
    EXPECT_GT(report.failedImages, 0);
  }
}

}  // namespace
}  // namespace pembrel::update
