// Kills and power cuts during saves at scale: the tests run a few of each; these run many and
// print what they found. Anything but zero problems fails the benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "model/store_crash.h"
#include "model/store_power_cut.h"
#include "power_cut_report.h"

namespace pembrel::model {
namespace {

// 1,000 SIGKILLs of a process that hands saves to the background writer.
void BM_KillsDuringSaves(benchmark::State& loop) {
  for (auto _ : loop) {
    const unsigned seed = std::random_device{}();
    const crash::Report report = crash::runKills(1000, seed, generations::Shape{});
    loop.counters["kills"] = report.kills;
    loop.counters["between_records"] = report.killsBetweenRecords;
    loop.counters["problems"] = static_cast<double>(report.problems.size());
    std::printf(
        "kills: %d (seed %u), %d between the records of a save, newest save %d, "
        "one save %lld us, problems: %zu\n",
        report.kills, seed, report.killsBetweenRecords, report.lastSave, report.oneSaveMicroseconds,
        report.problems.size());
    for (const std::string& problem : report.problems) {
      std::printf("  %s\n", problem.c_str());
    }
    if (!report.problems.empty()) {
      loop.SkipWithError("a kill lost or damaged a record");
    }
  }
}
BENCHMARK(BM_KillsDuringSaves)->Iterations(1)->Unit(benchmark::kSecond);

// 1,000 power cuts at random points of four saves, each rebuilt in every way the unflushed
// data and folder entries can go.
void BM_PowerCutsDuringSaves(benchmark::State& loop) {
  for (auto _ : loop) {
    const unsigned seed = std::random_device{}();
    const powercut::Report report = powercut::runPowerCuts(
        4, 1000, seed, generations::Shape{.pins = 2, .tabs = 5, .visits = 300, .links = 50});
    ::pembrel::powercut::reportPowerCuts(loop, report, seed,
                                         "a power cut lost or damaged a record");
  }
}
BENCHMARK(BM_PowerCutsDuringSaves)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pembrel::model
