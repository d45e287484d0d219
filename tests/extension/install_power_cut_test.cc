// A power cut while an extension is installed keeps only what was flushed. Whatever it keeps of
// the rest, every extension folder is whole, each installed extension is still there, and
// nothing but a staging folder is left besides. The benchmark suite runs the same with many
// more cut points.

#include "install_power_cut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace pembrel::extension {
namespace {

TEST(InstallPowerCutTest, ExtensionsAreWholeOrOnlyAStagingFolderIsLeft) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const powercut::Report report = testing::runInstallPowerCuts(25, seed);
  EXPECT_THAT(report.problems, ::testing::IsEmpty());
  EXPECT_EQ(report.cutPoints, 25);
  EXPECT_EQ(report.images, 25 * static_cast<int>(powercut::everyCut().size()));
}

// The check itself: an install that leaves out a flush its safety rests on is caught.
TEST(InstallPowerCutTest, AnInstallThatSkipsAFlushIsCaught) {
  const struct {
    const char* skipped;
    powercut::Omissions omit;
  } cases[] = {
      {"the files' flushes before the move", {.fileSyncs = true, .folderSyncs = false}},
      {"the folders' flushes around the move", {.fileSyncs = false, .folderSyncs = true}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.skipped);
    // More cut points than operations: the few that show the fault are all but surely hit.
    const powercut::Report report = testing::runInstallPowerCuts(200, 7, each.omit);
    EXPECT_GT(report.failedImages, 0);
  }
}

}  // namespace
}  // namespace pembrel::extension
