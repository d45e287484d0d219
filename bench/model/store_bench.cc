#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "large_state.h"
#include "model/store.h"

namespace pembrel::model {
namespace {

namespace fs = std::filesystem;

// A store folder for one benchmark, removed afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "pembrel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What the 250 ms save debounce runs: five records, each with its backup, flushed to disk.
void BM_Persist(benchmark::State& loop) {
  const State state = largeState();
  TemporaryFolder folder;
  Store store(folder.path());
  for (auto _ : loop) {
    if (!store.Persist(state)) {
      loop.SkipWithError("Persist failed");
      break;
    }
  }
}
BENCHMARK(BM_Persist)->Unit(benchmark::kMillisecond);

// Start-up: every record read, decoded and repaired into a state.
void BM_Restore(benchmark::State& loop) {
  TemporaryFolder folder;
  Store store(folder.path());
  if (!store.Persist(largeState())) {
    loop.SkipWithError("Persist failed");
    return;
  }
  for (auto _ : loop) {
    Restored restored = store.Restore();
    if (restored.error || restored.state.History.size() != 10000) {
      loop.SkipWithError("Restore failed");
      break;
    }
    benchmark::DoNotOptimize(restored);
  }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel::model
