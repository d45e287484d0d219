// Every change of a window publishes its whole state, so publication is the program's hot path.
// The window here holds a long history (10,000 visits) and 100 tabs.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "fakes/fake_host.h"
#include "fakes/fake_shell.h"
#include "model/state.h"

namespace pembrel {
namespace {

model::State largeState() {
  model::State state = model::Empty();
  for (int i = 0; i < 100; ++i) {
    model::Tab tab = model::NewTab("https://www.example" + std::to_string(i) + ".test/articles/" +
                                       std::to_string(i) + "?ref=home",
                                   false);
    tab.Title = "Article number " + std::to_string(i) + " — a page with a typical title";
    tab.Favicon = "/favicon?url=https%3A%2F%2Fwww.example" + std::to_string(i) + ".test%2F";
    tab.Unloaded = i % 3 != 0;
    state.Tabs.push_back(std::move(tab));
  }
  state.ActiveID = state.Tabs.front().ID;
  const Time now = Time::now();
  for (int i = 0; i < 10'000; ++i) {
    state.History.push_back(model::Visit{
        model::ID(),
        "https://news.example.test/2024/story-" + std::to_string(i) + "/comments?page=2",
        "Story " + std::to_string(i) + ": what happened next", now.addSeconds(-60 * i)});
  }
  return state;
}

// One window of a running browser, with the shell sending events to its front end as text.
struct Browser {
  fakes::FakeShell shell;
  fakes::FakeHostModule hosts;
  std::shared_ptr<app::App> window;
  size_t bytesSent = 0;

  Browser() {
    window = std::make_shared<app::App>(
        &shell, hosts, std::make_shared<model::Store>(std::filesystem::temp_directory_path()),
        std::filesystem::temp_directory_path(), largeState());
    auto& shown = static_cast<fakes::FakeWindow&>(shell.createWindow(shell::WindowOptions{}));
    shown.sink = [this](const std::string& name, const Json& data) {
      bytesSent += name.size() + dumpJson(data).size();
    };
    window->window = &shown;
  }
};

void BM_Publish(benchmark::State& run) {
  Browser browser;
  for (auto _ : run) {
    browser.window->emit();
  }
  run.SetBytesProcessed(static_cast<int64_t>(browser.bytesSent));
  run.counters["bytes_per_publication"] =
      static_cast<double>(browser.bytesSent) / static_cast<double>(run.iterations());
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);

void BM_EncodeState(benchmark::State& run) {
  const model::State state = largeState();
  for (auto _ : run) {
    benchmark::DoNotOptimize(model::toJson(state));
  }
}
BENCHMARK(BM_EncodeState)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& run) {
  Browser browser;
  for (auto _ : run) {
    benchmark::DoNotOptimize(browser.window->Snapshot(shell::CallContext{}));
  }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel
