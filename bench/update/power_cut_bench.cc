// 1,000 power cuts while the update replaces the program, each rebuilt in every way the
// unflushed data and folder entries can go; the test runs a few. Prints the problems found;
// anything but none fails the benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "update/replace_power_cut.h"

namespace pembrel::update {
namespace {

void BM_PowerCutsDuringReplacement(benchmark::State& loop) {
  for (auto _ : loop) {
    const unsigned seed = std::random_device{}();
    const powercut::Report report = testing::runReplacePowerCuts(1000, seed);
    loop.counters["cut_points"] = report.cutPoints;
    loop.counters["images"] = report.images;
    loop.counters["failed_images"] = report.failedImages;
    std::printf(
        "power cuts: %d cut points among %d operations (seed %u), %d folders rebuilt and "
        "checked, %d with problems\n",
        report.cutPoints, report.operations, seed, report.images, report.failedImages);
    for (const std::string& problem : report.problems) {
      std::printf("  %s\n", problem.c_str());
    }
    if (report.failedImages != 0 || !report.problems.empty()) {
      loop.SkipWithError("a power cut left no whole program");
    }
  }
}
BENCHMARK(BM_PowerCutsDuringReplacement)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pembrel::update
