// Every change of a window publishes its whole state, so publication is the program's hot path.
// The window here holds a long history (10,000 visits), 1,000 saved links and 100 tabs. The
// front end gets the whole state once and then only what changed; BM_PublishWhole is what every
// publication cost when the whole state went out each time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "fakes/fake_host.h"
#include "fakes/fake_shell.h"
#include "model/operations.h"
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
  for (int i = 0; i < 1'000; ++i) {
    state.Saved.push_back(model::SavedLink{model::ID(), "", "Saved page " + std::to_string(i),
                                           "https://saved" + std::to_string(i) + ".test/read",
                                           false});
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

void report(benchmark::State& run, const Browser& browser) {
  run.SetBytesProcessed(static_cast<int64_t>(browser.bytesSent));
  run.counters["bytes_per_publication"] =
      static_cast<double>(browser.bytesSent) / static_cast<double>(run.iterations());
}

// A publication with nothing changed: the lists are compared, not encoded.
void BM_Publish(benchmark::State& run) {
  Browser browser;
  browser.window->emit();
  browser.bytesSent = 0;
  for (auto _ : run) {
    browser.window->emit();
  }
  report(run, browser);
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);

// The whole state, as after the front end's page load.
void BM_PublishWhole(benchmark::State& run) {
  Browser browser;
  for (auto _ : run) {
    browser.window->publisher.restart();
    browser.window->emit();
  }
  report(run, browser);
}
BENCHMARK(BM_PublishWhole)->Unit(benchmark::kMillisecond);

// The commonest change: a page finished loading, so a visit comes to the front of the history
// and the tab's title changes. Every other visit to an address already in the history moves it.
void BM_PublishAfterVisit(benchmark::State& run) {
  Browser browser;
  browser.window->emit();
  browser.bytesSent = 0;
  model::State& state = browser.window->state;
  int visit = 0;
  for (auto _ : run) {
    model::Tab& tab = state.Tabs.front();
    tab.URL = visit % 2 == 0 ? "https://fresh" + std::to_string(visit) + ".test/"
                             : state.History[5'000].URL;
    tab.Title = "Visit " + std::to_string(visit++);
    model::RecordVisit(state, Time::now(), tab);
    browser.window->emit();
  }
  report(run, browser);
}
BENCHMARK(BM_PublishAfterVisit)->Unit(benchmark::kMillisecond);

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
