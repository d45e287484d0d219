// 1,000 power cuts while two extensions are installed (one unpacked, one copied), each rebuilt in
// every way the unflushed data and folder entries can go; the test runs a few. Prints the
// problems found; anything but none fails the benchmark.

#include <benchmark/benchmark.h>

#include <random>

#include "install_power_cut.h"
#include "power_cut_report.h"

namespace pembrel::extension {
namespace {

void BM_PowerCutsDuringInstalls(benchmark::State& loop) {
  for (auto _ : loop) {
    const unsigned seed = std::random_device{}();
    const powercut::Report report = testing::runInstallPowerCuts(1000, seed);
    powercut::reportPowerCuts(loop, report, seed, "a power cut damaged an extension");
  }
}
BENCHMARK(BM_PowerCutsDuringInstalls)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pembrel::extension
