// A process that is killed while it saves must never leave a record that cannot be restored, nor
// one that mixes two saves: every file holds the old or the new content, whole. The benchmark
// suite runs the same with many more kills.

#include "store_crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace pembrel::model {
namespace {

TEST(StoreCrashTest, EveryRecordIsTheOldOrTheNewSaveAfterAKill) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  const crash::Report report = crash::runKills(40, seed, generations::Shape{});
  EXPECT_THAT(report.problems, ::testing::IsEmpty());
  EXPECT_EQ(report.kills, 40);
  std::printf(
      "one save: %lld us; newest save after the last kill: %d; %d of %d kills fell "
      "between the records of a save\n",
      report.oneSaveMicroseconds, report.lastSave, report.killsBetweenRecords, report.kills);
}

}  // namespace
}  // namespace pembrel::model
