// The whole browser, started under a virtual display: time from start to the first page's load
// event, and the memory (PSS) of all its processes, beside Debian's surf opening the same page.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/ci/bench/e2e/e2e_program_bench
//
// BM_AgainstSurf alternates surf and Pembrel within each round, so that both see the same load
// on the machine, and reports Pembrel's figures as ratios of surf's.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "e2e/page_server.h"
#include "e2e/program.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kLoadLimit = 120s;
// Memory is read once the page has loaded and the engine has settled.
constexpr auto kSettle = 3s;
constexpr int kRestoredTabs = 20;

// One start of a program: the time to the page's load event, and every process it had once
// settled.
struct Measured {
  double seconds = 0;
  std::vector<ProcessMemory> processes;
};

void stop(Program& program) {
  program.signal(SIGTERM);
  if (!program.wait(30s)) {
    program.signal(SIGKILL);
  }
}

// Starts a program that should open `path` of the server, waits for that page's load event,
// reads the settled program's memory and ends it. Nothing when the page never loaded.
std::optional<Measured> measureStart(const Launch& launch, PageServer& server,
                                     const std::string& path) {
  const std::size_t before = server.count("/loaded" + path);
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<Program> program = Program::start(launch);
  std::chrono::steady_clock::time_point loaded;
  if (!program || !server.waitFor("/loaded" + path, before + 1, kLoadLimit, &loaded)) {
    return std::nullopt;
  }
  Measured measured;
  measured.seconds = std::chrono::duration<double>(loaded - started).count();
  std::this_thread::sleep_for(kSettle);
  measured.processes = processMemory(program->pid());
  stop(*program);
  return measured;
}

Launch pembrelLaunch(const Sandbox& sandbox, std::vector<std::string> arguments) {
  Launch launch;
  launch.program = PEMBREL_PROGRAM;
  launch.arguments = std::move(arguments);
  launch.environment = sandbox.environment();
  launch.log = sandbox.root() / "program.log";
  return launch;
}

Launch surfLaunch(const Sandbox& sandbox, const std::filesystem::path& surf,
                  const std::string& address) {
  Launch launch;
  launch.program = surf;
  launch.arguments = {address};
  launch.environment = sandbox.environment();
  launch.log = sandbox.root() / "surf.log";
  return launch;
}

std::string tabPath(int tab) {
  return "/tab" + std::to_string(tab);
}

// Leaves in `sandbox` a session of `tabs` pages, opened from the command line, the last one
// active: the next start restores them, and only the active one loads.
bool prepareSession(const Sandbox& sandbox, PageServer& server, int tabs) {
  std::vector<std::string> addresses;
  for (int tab = 1; tab <= tabs; ++tab) {
    addresses.push_back(server.address(tabPath(tab)));
  }
  const std::size_t before = server.count("/loaded" + tabPath(tabs));
  std::unique_ptr<Program> setup = Program::start(pembrelLaunch(sandbox, addresses));
  if (!setup || !server.waitFor("/loaded" + tabPath(tabs), before + 1, kLoadLimit)) {
    return false;
  }
  stop(*setup);  // quitting saves the session
  return true;
}

double loadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = 0;
  file >> load;
  return load;
}

double mebibytes(long kilobytes) {
  return static_cast<double>(kilobytes) / 1024;
}

// Memory by kind of process. The browser's front end is the web process that runs directly below
// the program (the pages' run inside the engine's sandbox); surf's web processes are all pages.
std::map<std::string, double> mebibytesByKind(const std::vector<ProcessMemory>& processes,
                                              bool hasFrontEnd) {
  std::map<std::string, double> kinds;
  for (std::size_t index = 0; index < processes.size(); ++index) {
    const ProcessMemory& process = processes[index];
    std::string kind = process.name;
    if (index == 0) {
      kind = "program";
    } else if (process.name == "WebKitWebProces") {
      const bool frontEnd = hasFrontEnd && process.parent == processes.front().pid;
      kind = frontEnd ? "front_end_web" : "page_web";
    } else if (process.name == "WebKitNetworkPr") {
      kind = "network";
    } else if (process.name == "bwrap" || process.name == "xdg-dbus-proxy") {
      kind = "sandbox";
    }
    kinds[kind] += mebibytes(process.kilobytes);
  }
  return kinds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Means of the rounds' memory, by kind of process and in all.
struct MemoryFigures {
  std::map<std::string, double> byKind;
  int rounds = 0;

  void add(const std::vector<ProcessMemory>& processes, bool hasFrontEnd) {
    for (const auto& [kind, value] : mebibytesByKind(processes, hasFrontEnd)) {
      byKind[kind] += value;
    }
    ++rounds;
  }
  double mean(const std::string& kind) const {
    const auto found = byKind.find(kind);
    return found == byKind.end() || rounds == 0 ? 0 : found->second / rounds;
  }
  double total() const {
    double sum = 0;
    for (const auto& [kind, value] : byKind) {
      sum += value;
    }
    return rounds == 0 ? 0 : sum / rounds;
  }
  void report(benchmark::State& state, const std::string& prefix) const {
    for (const auto& [kind, value] : byKind) {
      state.counters[prefix + "_" + kind + "_MiB"] = mean(kind);
    }
    state.counters[prefix + "_MiB"] = total();
  }
};

// Each round: surf opening one page in a fresh home, Pembrel opening it in a fresh data folder
// (a new user's first start), and Pembrel restoring 20 tabs. Times are medians of the rounds,
// memory means; the iteration time is Pembrel's fresh start.
void BM_AgainstSurf(benchmark::State& state) {
  const std::filesystem::path surf = findProgram("surf");
  if (surf.empty()) {
    state.SkipWithError("surf is not installed (Debian package \"surf\")");
    return;
  }
  PageServer server;
  Sandbox restoredSandbox;
  if (!prepareSession(restoredSandbox, server, kRestoredTabs)) {
    state.SkipWithError("the session to restore could not be made");
    return;
  }
  const double loadBefore = loadAverage();
  std::vector<double> surfSeconds;
  std::vector<double> pembrelSeconds;
  std::vector<double> restoredSeconds;
  MemoryFigures surfMemory;
  MemoryFigures pembrelMemory;
  MemoryFigures restoredMemory;
  for (auto _ : state) {
    std::optional<Measured> surfRun;
    std::optional<Measured> pembrelRun;
    {
      Sandbox sandbox;
      surfRun = measureStart(surfLaunch(sandbox, surf, server.address("/page")), server, "/page");
    }
    {
      Sandbox sandbox;
      pembrelRun = measureStart(pembrelLaunch(sandbox, {server.address("/page")}), server, "/page");
    }
    const std::optional<Measured> restoredRun =
        measureStart(pembrelLaunch(restoredSandbox, {}), server, tabPath(kRestoredTabs));
    if (!surfRun || !pembrelRun || !restoredRun) {
      state.SkipWithError("a page's load event never came");
      return;
    }
    state.SetIterationTime(pembrelRun->seconds);
    surfSeconds.push_back(surfRun->seconds);
    pembrelSeconds.push_back(pembrelRun->seconds);
    restoredSeconds.push_back(restoredRun->seconds);
    surfMemory.add(surfRun->processes, false);
    pembrelMemory.add(pembrelRun->processes, true);
    restoredMemory.add(restoredRun->processes, true);
  }
  state.counters["surf_ms"] = median(surfSeconds) * 1000;
  state.counters["pembrel_ms"] = median(pembrelSeconds) * 1000;
  state.counters["restored20_ms"] = median(restoredSeconds) * 1000;
  state.counters["start_ratio"] = median(pembrelSeconds) / median(surfSeconds);
  surfMemory.report(state, "surf");
  state.counters["pembrel_MiB"] = pembrelMemory.total();
  restoredMemory.report(state, "restored20");
  state.counters["memory20_ratio"] = restoredMemory.total() / surfMemory.total();
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_AgainstSurf)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Pembrel alone: a session of N tabs restored at start (only the active tab gets an engine
// view), its start time and memory.
void BM_PembrelRestoredTabs(benchmark::State& state) {
  const auto tabs = static_cast<int>(state.range(0));
  PageServer server;
  Sandbox sandbox;
  if (!prepareSession(sandbox, server, tabs)) {
    state.SkipWithError("the session to restore could not be made");
    return;
  }
  MemoryFigures memory;
  for (auto _ : state) {
    const std::optional<Measured> run =
        measureStart(pembrelLaunch(sandbox, {}), server, tabPath(tabs));
    if (!run) {
      state.SkipWithError("the page's load event never came");
      return;
    }
    state.SetIterationTime(run->seconds);
    memory.add(run->processes, true);
  }
  memory.report(state, "pembrel");
}
BENCHMARK(BM_PembrelRestoredTabs)
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pembrel::e2e
