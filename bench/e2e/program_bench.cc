// The whole browser, started under a virtual display: time from start to the first page's load
// event, and memory with 1 and with 20 restored tabs (only the active one loads). The same page
// is opened by Debian's surf, when it is installed, for comparison.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/e2e/e2e_program_bench

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "e2e/page_server.h"
#include "e2e/program.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kLoadLimit = 120s;
// Memory is read once the page has loaded and the engine has settled.
constexpr auto kSettle = 3s;

std::filesystem::path findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

struct Run {
  std::unique_ptr<Program> program;
  double secondsToLoad = 0;
};

// Starts a program that should open `path` of the server, and waits for that page's load event.
bool startAndLoad(Run& run, const Launch& launch, PageServer& server, const std::string& path,
                  benchmark::State& state) {
  const std::size_t before = server.count("/loaded" + path);
  const auto started = std::chrono::steady_clock::now();
  run.program = Program::start(launch);
  std::chrono::steady_clock::time_point loaded;
  if (!run.program || !server.waitFor("/loaded" + path, before + 1, kLoadLimit, &loaded)) {
    state.SkipWithError("the page's load event never came");
    return false;
  }
  run.secondsToLoad = std::chrono::duration<double>(loaded - started).count();
  return true;
}

void stop(Run& run) {
  run.program->signal(SIGTERM);
  if (!run.program->wait(30s)) {
    run.program->signal(SIGKILL);
  }
}

// One measured start: the time to the page's load event, then the memory of the settled
// program. False when the page never loaded (the benchmark is then skipped).
bool measureStart(benchmark::State& state, const Launch& launch, PageServer& server,
                  const std::string& path, double& kilobytes) {
  Run run;
  if (!startAndLoad(run, launch, server, path, state)) {
    return false;
  }
  state.SetIterationTime(run.secondsToLoad);
  std::this_thread::sleep_for(kSettle);
  kilobytes = static_cast<double>(run.program->proportionalKilobytes());
  stop(run);
  return true;
}

Launch pembrelLaunch(const Sandbox& sandbox, std::vector<std::string> arguments) {
  Launch launch;
  launch.program = PEMBREL_PROGRAM;
  launch.arguments = std::move(arguments);
  launch.environment = sandbox.environment();
  launch.log = sandbox.root() / "program.log";
  return launch;
}

// A fresh data folder each time: the first start of a new user with one page to open.
void BM_PembrelStartToFirstLoad(benchmark::State& state) {
  PageServer server;
  double kilobytes = 0;
  for (auto _ : state) {
    Sandbox sandbox;
    if (!measureStart(state, pembrelLaunch(sandbox, {server.address("/page")}), server, "/page",
                      kilobytes)) {
      return;
    }
  }
  state.counters["pss_MiB"] = kilobytes / 1024;
}
BENCHMARK(BM_PembrelStartToFirstLoad)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A session of N tabs restored at start: only the active tab gets an engine view.
void BM_PembrelRestoredTabs(benchmark::State& state) {
  const auto tabs = static_cast<int>(state.range(0));
  PageServer server;
  Sandbox sandbox;
  {
    // The session to restore: N pages opened from the command line, the last one active.
    std::vector<std::string> addresses;
    for (int tab = 1; tab <= tabs; ++tab) {
      addresses.push_back(server.address("/tab" + std::to_string(tab)));
    }
    Run setup;
    const std::string last = "/tab" + std::to_string(tabs);
    if (!startAndLoad(setup, pembrelLaunch(sandbox, addresses), server, last, state)) {
      return;
    }
    std::this_thread::sleep_for(1s);  // the debounced save
    stop(setup);
  }
  double kilobytes = 0;
  for (auto _ : state) {
    const std::string active = "/tab" + std::to_string(tabs);
    if (!measureStart(state, pembrelLaunch(sandbox, {}), server, active, kilobytes)) {
      return;
    }
  }
  state.counters["pss_MiB"] = kilobytes / 1024;
}
BENCHMARK(BM_PembrelRestoredTabs)
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Debian's surf (WebKitGTK, one page per window) opening the same page.
void BM_SurfStartToFirstLoad(benchmark::State& state) {
  const std::filesystem::path surf = findProgram("surf");
  if (surf.empty()) {
    state.SkipWithError("surf is not installed (Debian package \"surf\")");
    return;
  }
  PageServer server;
  double kilobytes = 0;
  for (auto _ : state) {
    Sandbox sandbox;
    Launch launch;
    launch.program = surf;
    launch.arguments = {server.address("/page")};
    launch.environment = sandbox.environment();
    launch.log = sandbox.root() / "surf.log";
    if (!measureStart(state, launch, server, "/page", kilobytes)) {
      return;
    }
  }
  state.counters["pss_MiB"] = kilobytes / 1024;
}
BENCHMARK(BM_SurfStartToFirstLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel::e2e
