// What Chrome extensions cost the WebKitGTK host: a page load with 5 extensions that inject
// content scripts and styles against the same load with none, and a start (host made, the
// profile's remembered extensions loaded and listed, first page loaded) with 5 against none.
// The *Alternating ones time both sides in turn and report the extra as "extra_pct".
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/ci/bench/gtk/gtk_extension_runtime_bench

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "browser/gtk/webkit_host_module.h"
#include "gui_fixture.h"
#include "local_server.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

constexpr Bounds kContent{0, 0, 800, 600};

std::string pageWithText() {
  std::string body;
  for (int i = 0; i < 200; ++i) {
    body += "<p class=item>Paragraph " + std::to_string(i) + " of the measured page.</p>";
  }
  return "<!doctype html><title>measured</title><body>" + body + "</body>";
}

// Extension `n`: a content script that walks the page and a style, as typical ones do.
void writeExtension(const std::filesystem::path& folder, int n) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "manifest.json") << R"({"manifest_version": 3, "name": "Bench )" << n
                                          << R"(", "version": "1", "permissions": ["storage"],
      "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"],
                           "css": ["content.css"]}]})";
  std::ofstream(folder / "content.js")
      << "document.documentElement.dataset.ext" << n << " = document.querySelectorAll('p').length;";
  std::ofstream(folder / "content.css") << ".item { margin-left: " << n << "px; }";
}

class Browser {
 public:
  explicit Browser(const std::filesystem::path& dataDir) {
    host_ = module_.New(window_.window(), dataDir, log_.callback()).value();
    host_->SetBounds(kContent);
  }
  ~Browser() { host_->Close(); }

  Host& host() { return *host_; }

  bool add(const std::filesystem::path& folder) {
    std::optional<bool> added;
    (void)host_->AddExtension(folder, [&](Result<Extension> r) { added = r.ok(); });
    return runUntil([&] { return added.has_value(); }) && *added;
  }

  std::size_t listed() {
    std::optional<std::size_t> count;
    (void)host_->Extensions(
        [&](Result<std::vector<Extension>> r) { count = r.ok() ? r.value().size() : 0; });
    runUntil([&] { return count.has_value(); });
    return count.value_or(0);
  }

  // Loads `url` into tab "a" (made on first use) and waits for its load to finish.
  bool load(const std::string& url) {
    log_.clear();
    const Status asked = opened_ ? host_->Navigate("a", url) : host_->AddTab("a", url, false);
    opened_ = true;
    return asked.ok() && log_.waitFor([&](const Event& event) {
      return event.Type == "navigation-completed" && event.URL == url;
    });
  }

 private:
  ShellWindow window_{800, 640};
  EventLog log_;
  WebKitHostModule module_;
  std::unique_ptr<Host> host_;
  bool opened_ = false;
};

std::filesystem::path freshFolder() {
  char folder[] = "/tmp/pembrel-bench-XXXXXX";
  return mkdtemp(folder) ? std::filesystem::path(folder) : std::filesystem::path();
}

void PageLoad(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", pageWithText()}});
  {
    Browser browser(dataDir / "Browser");
    for (int n = 0; n < state.range(0); ++n) {
      writeExtension(dataDir / ("ext" + std::to_string(n)), n);
      if (!browser.add(dataDir / ("ext" + std::to_string(n)))) {
        state.SkipWithError("an extension did not load");
        return;
      }
    }
    // The first load starts the page process; what is measured is the loads after it.
    browser.load(server.url("/page"));
    int round = 0;
    for (auto _ : state) {
      const std::string url = server.url("/page") + "?" + std::to_string(++round);
      if (!browser.load(url)) {
        state.SkipWithError("the page did not load");
        break;
      }
    }
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(PageLoad)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartUp(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", pageWithText()}});
  {
    Browser first(dataDir / "Browser");
    for (int n = 0; n < state.range(0); ++n) {
      writeExtension(dataDir / ("ext" + std::to_string(n)), n);
      if (!first.add(dataDir / ("ext" + std::to_string(n)))) {
        state.SkipWithError("an extension did not load");
        return;
      }
    }
  }
  for (auto _ : state) {
    Browser browser(dataDir / "Browser");
    if (browser.listed() != static_cast<std::size_t>(state.range(0)) ||
        !browser.load(server.url("/page"))) {
      state.SkipWithError("the remembered extensions or the page did not load");
      break;
    }
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(StartUp)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The machine these run on is shared, and its load swings more between two benchmarks than
// extensions cost: these measure both sides in turn within each iteration, so both see the same
// load, and report each side's mean and the extra the extensions add.
class Alternation {
 public:
  template <typename Step>
  void time(bool withExtensions, Step step) {
    const gint64 started = g_get_monotonic_time();
    step();
    (withExtensions ? with_ : without_) += double(g_get_monotonic_time() - started) / 1000.0;
  }
  void report(benchmark::State& state) const {
    const double rounds = double(state.iterations());
    state.counters["without_ms"] = without_ / rounds;
    state.counters["with5_ms"] = with_ / rounds;
    state.counters["extra_pct"] = without_ > 0 ? 100.0 * (with_ - without_) / without_ : 0;
  }

 private:
  double without_ = 0;
  double with_ = 0;
};

void PageLoadAlternating(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", pageWithText()}});
  {
    Browser plain(dataDir / "Plain");
    Browser extended(dataDir / "Extended");
    for (int n = 0; n < 5; ++n) {
      writeExtension(dataDir / ("ext" + std::to_string(n)), n);
      if (!extended.add(dataDir / ("ext" + std::to_string(n)))) {
        state.SkipWithError("an extension did not load");
        return;
      }
    }
    plain.load(server.url("/page"));
    extended.load(server.url("/page"));
    Alternation alternation;
    int round = 0;
    bool loaded = true;
    for (auto _ : state) {
      const std::string url = server.url("/page") + "?" + std::to_string(++round);
      // Which side goes first changes every round: neither always follows the other.
      for (const bool withExtensions : {round % 2 == 0, round % 2 != 0}) {
        alternation.time(withExtensions,
                         [&] { loaded = (withExtensions ? extended : plain).load(url) && loaded; });
      }
    }
    if (!loaded) {
      state.SkipWithError("a page did not load");
    }
    alternation.report(state);
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(PageLoadAlternating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8);

void StartUpAlternating(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", pageWithText()}});
  {
    Browser first(dataDir / "Extended");
    for (int n = 0; n < 5; ++n) {
      writeExtension(dataDir / ("ext" + std::to_string(n)), n);
      if (!first.add(dataDir / ("ext" + std::to_string(n)))) {
        state.SkipWithError("an extension did not load");
        return;
      }
    }
  }
  Alternation alternation;
  bool started = true;
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const bool withExtensions : {round % 2 == 0, round % 2 != 0}) {
      alternation.time(withExtensions, [&] {
        Browser browser(dataDir / (withExtensions ? "Extended" : "Plain"));
        started = browser.listed() == (withExtensions ? 5u : 0u) &&
                  browser.load(server.url("/page")) && started;
      });
    }
  }
  if (!started) {
    state.SkipWithError("the remembered extensions or the page did not load");
  }
  alternation.report(state);
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(StartUpAlternating)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
}  // namespace pembrel::browser::gtk
