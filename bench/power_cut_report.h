#pragma once

// What every power-cut benchmark prints of its run, and its failure when any rebuilt folder
// showed a problem.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "power_cut/cut_points.h"

namespace pembrel::powercut {

inline void reportPowerCuts(benchmark::State& loop, const Report& report, unsigned seed,
                            const char* failure) {
  loop.counters["cut_points"] = report.cutPoints;
  loop.counters["images"] = report.images;
  loop.counters["failed_images"] = report.failedImages;
  std::printf(
      "power cuts: %d cut points among %d operations (seed %u), %d folders rebuilt and checked, "
      "%d with problems\n",
      report.cutPoints, report.operations, seed, report.images, report.failedImages);
  for (const std::string& problem : report.problems) {
    std::printf("  %s\n", problem.c_str());
  }
  if (report.failedImages != 0 || !report.problems.empty()) {
    loop.SkipWithError(failure);
  }
}

}  // namespace pembrel::powercut
