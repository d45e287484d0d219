#include <benchmark/benchmark.h>

#include "large_state.h"

namespace pembrel::model {
namespace {

// The whole state is published to the front end after every change.
void BM_PublishState(benchmark::State& loop) {
  const State state = largeState();
  size_t bytes = 0;
  for (auto _ : loop) {
    const std::string text = dumpJson(toJson(state));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  loop.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PublishState)->Unit(benchmark::kMillisecond);

// The record tree alone, without the text.
void BM_StateToJson(benchmark::State& loop) {
  const State state = largeState();
  for (auto _ : loop) {
    Json json = toJson(state);
    benchmark::DoNotOptimize(json);
  }
}
BENCHMARK(BM_StateToJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel::model
