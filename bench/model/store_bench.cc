#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "large_state.h"
#include "model/operations.h"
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

// A navigation as the saves see it: the active tab shows a new page, which is now the newest
// visit.
void navigate(State& state, int number) {
  const std::string address = "https://news.example/story/" + std::to_string(number);
  Tab& active = state.Tabs[5];
  active.URL = address;
  active.Title = "Story " + std::to_string(number);
  state.History.insert(state.History.begin(), Visit{ID(), address, active.Title, Time::now()});
}

// Every record written: a store that has written nothing yet, as after start-up.
void BM_PersistEverything(benchmark::State& loop) {
  const State state = largeState();
  TemporaryFolder folder;
  for (auto _ : loop) {
    Store store(folder.path());
    if (!store.Persist(state)) {
      loop.SkipWithError("Persist failed");
      break;
    }
  }
}
BENCHMARK(BM_PersistEverything)->Unit(benchmark::kMillisecond);

// What the background writer does after a navigation: the session and the history changed, the
// settings, pins and saved links did not.
void BM_PersistAfterANavigation(benchmark::State& loop) {
  State state = largeState();
  TemporaryFolder folder;
  Store store(folder.path());
  PersistedRecords records = takeRecords(state, PersistentSession(state));
  (void)store.Persist(records);
  int number = 0;
  for (auto _ : loop) {
    loop.PauseTiming();
    navigate(state, ++number);
    records = takeRecords(state, PersistentSession(state), &records);
    loop.ResumeTiming();
    if (!store.Persist(records)) {
      loop.SkipWithError("Persist failed");
      break;
    }
  }
}
BENCHMARK(BM_PersistAfterANavigation)->Unit(benchmark::kMillisecond);

// A save after a change that only the session holds (a tab moved): one record written.
void BM_PersistAfterATabMove(benchmark::State& loop) {
  State state = largeState();
  TemporaryFolder folder;
  Store store(folder.path());
  PersistedRecords records = takeRecords(state, PersistentSession(state));
  (void)store.Persist(records);
  for (auto _ : loop) {
    loop.PauseTiming();
    std::rotate(state.Tabs.begin() + 10, state.Tabs.begin() + 11, state.Tabs.end());
    records = takeRecords(state, PersistentSession(state), &records);
    loop.ResumeTiming();
    if (!store.Persist(records)) {
      loop.SkipWithError("Persist failed");
      break;
    }
  }
}
BENCHMARK(BM_PersistAfterATabMove)->Unit(benchmark::kMillisecond);

// What the user-interface thread pays for a save after a navigation: the records taken from
// the state, the unchanged ones compared rather than copied.
void BM_TakeRecordsAfterANavigation(benchmark::State& loop) {
  State state = largeState();
  PersistedRecords records = takeRecords(state, PersistentSession(state));
  int number = 0;
  for (auto _ : loop) {
    loop.PauseTiming();
    navigate(state, ++number);
    loop.ResumeTiming();
    records = takeRecords(state, PersistentSession(state), &records);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_TakeRecordsAfterANavigation)->Unit(benchmark::kMillisecond);

// The same when a tab moved: the history is compared, not copied.
void BM_TakeRecordsAfterATabMove(benchmark::State& loop) {
  State state = largeState();
  PersistedRecords records = takeRecords(state, PersistentSession(state));
  for (auto _ : loop) {
    loop.PauseTiming();
    std::rotate(state.Tabs.begin() + 10, state.Tabs.begin() + 11, state.Tabs.end());
    loop.ResumeTiming();
    records = takeRecords(state, PersistentSession(state), &records);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_TakeRecordsAfterATabMove)->Unit(benchmark::kMillisecond);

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
