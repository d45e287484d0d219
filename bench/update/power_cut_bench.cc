// 1,000 power cuts while the update replaces the program, each rebuilt in every way the
// unflushed data and folder entries can go; the test runs a few. Prints the problems found;
// anything but none fails the benchmark.

#include <benchmark/benchmark.h>

#include <random>

#include "power_cut_report.h"
#include "update/replace_power_cut.h"

namespace pembrel::update {
namespace {

void BM_PowerCutsDuringReplacement(benchmark::State& loop) {
  for (auto _ : loop) {
    const unsigned seed = std::random_device{}();
    const powercut::Report report = testing::runReplacePowerCuts(1000, seed);
    powercut::reportPowerCuts(loop, report, seed, "a power cut left no whole program");
  }
}
BENCHMARK(BM_PowerCutsDuringReplacement)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pembrel::update
