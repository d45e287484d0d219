// Engine reports arrive in bursts while pages load (address, title, loading, favicon, audio), and
// each one is folded into the state and published. This measures the folding and publication of
// one tab report for a window of 20 tabs and 200 visits, with the front end's copy as text.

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

model::State typicalState() {
  model::State state = model::Empty();
  for (int i = 0; i < 20; ++i) {
    model::Tab tab = model::NewTab("https://www.example" + std::to_string(i) + ".test/", false);
    tab.Title = "Page " + std::to_string(i);
    state.Tabs.push_back(std::move(tab));
  }
  state.ActiveID = state.Tabs.front().ID;
  const Time now = Time::now();
  for (int i = 0; i < 200; ++i) {
    state.History.push_back(model::Visit{model::ID(),
                                         "https://news.example.test/story-" + std::to_string(i),
                                         "Story " + std::to_string(i), now.addSeconds(-60 * i)});
  }
  return state;
}

void BM_TabReport(benchmark::State& run) {
  fakes::FakeShell shell;
  fakes::FakeHostModule hosts;
  auto window = std::make_shared<app::App>(
      &shell, hosts, std::make_shared<model::Store>(std::filesystem::temp_directory_path()),
      std::filesystem::temp_directory_path(), typicalState());
  auto& shown = static_cast<fakes::FakeWindow&>(shell.createWindow(shell::WindowOptions{}));
  size_t bytes = 0;
  shown.sink = [&](const std::string& name, const Json& data) {
    bytes += name.size() + dumpJson(data).size();
  };
  window->window = &shown;

  browser::Event report;
  report.Type = "state";
  report.TabID = window->state.ActiveID;
  report.URL = "https://www.example0.test/article";
  report.Title = "An article";
  bool loading = false;
  for (auto _ : run) {
    report.Loading = loading = !loading;
    window->browserEvent(report);
  }
  run.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TabReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pembrel
