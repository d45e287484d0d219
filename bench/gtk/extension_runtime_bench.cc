// What Chrome extensions cost the WebKitGTK host, against the same work without them: a page
// load with 5 extensions that inject content scripts and styles, and a start (host made, the
// profile's remembered extensions loaded and listed, first page loaded) with 5 extensions.
//
// The machine these run on is shared, and its load swings more between two benchmarks than
// extensions cost: each iteration times every side in turn, in an order that changes every
// round, so all sides see the same load. Reported per side, as means in milliseconds:
//   without_ms        the page loaded (its load event) in a browser without extensions;
//   with5_ms          the same with 5 extensions;
//   with5_scripts_ms  with 5 extensions, until their 5 content scripts have run too (scripts
//                     that run when the document is idle may run after the load event);
//   page_scripts_ms   without extensions, a page that carries the same 5 scripts and styles
//                     itself, until they have run: what the scripts' own work costs;
// and extra_pct (with5 against without, the goal is under 10 %) and scripts_extra_pct
// (with5_scripts against without). gtk_script_worlds_bench measures what WebKit alone charges a
// load for the five script worlds that isolate the extensions' content scripts.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/ci/bench/gtk/gtk_extension_runtime_bench

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "browser/gtk/webkit_host_module.h"
#include "gui_fixture.h"
#include "local_server.h"
#include "measured_page.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

constexpr Bounds kContent{0, 0, 800, 600};
constexpr int kExtensions = 5;
// The title the last of the 5 content scripts gives the page, followed by the address's query,
// so that every load's title is new.
constexpr char kScriptsRan[] = "scripts ran";

// Script `n` walks the page as typical content scripts do and counts itself; the last of the
// five renames the page. An extension's copy asks its `chrome` object for its identifier.
std::string contentScript(int n, bool inExtension) {
  return "const root = document.documentElement;"
         "root.dataset.ext" +
         std::to_string(n) + " = document.querySelectorAll('p').length + " +
         (inExtension ? "chrome.runtime.id.length" : "32") +
         ";"
         "root.dataset.ran = Number(root.dataset.ran || 0) + 1;"
         "if (root.dataset.ran === '" +
         std::to_string(kExtensions) + "') document.title = '" + kScriptsRan +
         "' + location.search;";
}

std::string contentStyle(int n) {
  return ".item { margin-left: " + std::to_string(n) + "px; }";
}

std::string plainPage() {
  return "<!doctype html><title>measured</title><body>" + measuredParagraphs() + "</body>";
}

// The page that does the extensions' work itself: their styles and, at the end, their scripts.
std::string scriptedPage() {
  std::string page = "<!doctype html><title>measured</title>";
  for (int n = 0; n < kExtensions; ++n) {
    page += "<style>" + contentStyle(n) + "</style>";
  }
  page += "<body>" + measuredParagraphs();
  for (int n = 0; n < kExtensions; ++n) {
    page += "<script>{" + contentScript(n, false) + "}</script>";
  }
  return page + "</body>";
}

// Extension `n`: a content script at document_idle (the default) with a style, and a service
// worker, as typical extensions have.
void writeExtension(const std::filesystem::path& folder, int n) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "manifest.json") << R"({"manifest_version": 3, "name": "Bench )" << n
                                          << R"(", "version": "1", "permissions": ["storage"],
      "background": {"service_worker": "worker.js"},
      "content_scripts": [{"matches": ["http://127.0.0.1/*"], "js": ["content.js"],
                           "css": ["content.css"]}]})";
  std::ofstream(folder / "content.js") << contentScript(n, true);
  std::ofstream(folder / "content.css") << contentStyle(n);
  std::ofstream(folder / "worker.js")
      << "chrome.runtime.onMessage.addListener((message, sender, respond) => respond(n));"
         "const n = "
      << n << ";";
}

std::filesystem::path freshFolder() {
  char folder[] = "/tmp/pembrel-bench-XXXXXX";
  return mkdtemp(folder) ? std::filesystem::path(folder) : std::filesystem::path();
}

// When a load reached its milestones, in milliseconds from the request.
struct LoadTimes {
  double loaded = 0;      // the load finished
  double scriptsRan = 0;  // the load finished and the page has the scripts' title
  bool ok = false;
  std::string stalled;  // what did not happen, when not ok
};

class Browser {
 public:
  explicit Browser(const std::filesystem::path& dataDir) {
    host_ = module_.New(window_.window(), dataDir, [this](const Event& event) { observe(event); })
                .value();
    host_->SetBounds(kContent);
  }
  ~Browser() { host_->Close(); }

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

  // Loads `url` into tab "a" (made on first use); waits for the load to finish and, when
  // `scripts`, for the content scripts to have run.
  LoadTimes load(const std::string& url, bool scripts) {
    url_ = url;
    scriptsTitle_ = kScriptsRan + url.substr(std::min(url.find('?'), url.size()));
    started_ = g_get_monotonic_time();
    loaded_.reset();
    scriptsRan_.reset();
    lastTitle_.clear();
    const Status asked = opened_ ? host_->Navigate("a", url) : host_->AddTab("a", url, false);
    opened_ = true;
    LoadTimes times;
    times.ok = asked.ok() && runUntil([&] {
                 return loaded_.has_value() && (!scripts || scriptsRan_.has_value());
               });
    if (times.ok) {
      times.loaded = *loaded_;
      times.scriptsRan = scripts ? std::max(*loaded_, *scriptsRan_) : *loaded_;
    } else if (!asked.ok()) {
      times.stalled = url + " was refused: " + asked.error().message();
    } else if (!loaded_) {
      times.stalled = url + " did not finish loading";
    } else {
      times.stalled =
          url + " loaded, but its scripts did not run (its last title: \"" + lastTitle_ + "\")";
    }
    return times;
  }

 private:
  void observe(const Event& event) {
    if (!event.Title.empty()) {
      lastTitle_ = event.Title + " at " + event.URL;
    }
    if (event.URL != url_) {
      return;
    }
    const double since = double(g_get_monotonic_time() - started_) / 1000.0;
    if (event.Type == "navigation-completed" && !loaded_) {
      loaded_ = since;
    }
    if (event.Title == scriptsTitle_ && !scriptsRan_) {
      scriptsRan_ = since;
    }
  }

  ShellWindow window_{800, 640};
  WebKitHostModule module_;
  std::unique_ptr<Host> host_;
  bool opened_ = false;
  std::string url_;
  std::string scriptsTitle_;
  std::string lastTitle_;
  gint64 started_ = 0;
  std::optional<double> loaded_;
  std::optional<double> scriptsRan_;
};

// The sides a benchmark times, in an order that turns every round.
enum Side { kWithout, kWith5, kPageScripts, kSides };
constexpr std::array<const char*, kSides> kSideNames = {"without", "with5", "page_scripts"};

class Alternation {
 public:
  // The order of the sides in round `round`.
  static std::array<Side, kSides> order(int round) {
    std::array<Side, kSides> sides{};
    for (int i = 0; i < kSides; ++i) {
      sides[i] = Side((i + round) % kSides);
    }
    return sides;
  }
  void add(Side side, const LoadTimes& times) {
    if (!times.ok && stalled_.empty()) {
      stalled_ = std::string(kSideNames[side]) + ": " + times.stalled;
    }
    loaded_[side] += times.loaded;
    scriptsRan_[side] += times.scriptsRan;
  }
  // The first load that stalled, by side and address; empty when none did.
  const std::string& stalled() const { return stalled_; }
  void report(benchmark::State& state) const {
    const double rounds = double(state.iterations());
    const double without = loaded_[kWithout] / rounds;
    state.counters["without_ms"] = without;
    state.counters["with5_ms"] = loaded_[kWith5] / rounds;
    state.counters["with5_scripts_ms"] = scriptsRan_[kWith5] / rounds;
    state.counters["page_scripts_ms"] = scriptsRan_[kPageScripts] / rounds;
    const auto extra = [&](double value) {
      return without > 0 ? 100.0 * (value / rounds - without) / without : 0;
    };
    state.counters["extra_pct"] = extra(loaded_[kWith5]);
    state.counters["scripts_extra_pct"] = extra(scriptsRan_[kWith5]);
  }

 private:
  std::array<double, kSides> loaded_{};
  std::array<double, kSides> scriptsRan_{};
  std::string stalled_;
};

// Writes the 5 extensions into `dataDir` and adds them to `browser`.
bool addExtensions(Browser& browser, const std::filesystem::path& dataDir) {
  for (int n = 0; n < kExtensions; ++n) {
    const std::filesystem::path folder = dataDir / ("ext" + std::to_string(n));
    writeExtension(folder, n);
    if (!browser.add(folder)) {
      return false;
    }
  }
  return true;
}

void PageLoad(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", plainPage()}, {"/scripted", scriptedPage()}});
  {
    Browser plain(dataDir / "Plain");
    Browser extended(dataDir / "Extended");
    Browser scripted(dataDir / "Scripted");
    if (!addExtensions(extended, dataDir)) {
      state.SkipWithError("an extension did not load");
      return;
    }
    // The first loads start the page processes; what is measured is the loads after them.
    plain.load(server.url("/page"), false);
    extended.load(server.url("/page"), true);
    scripted.load(server.url("/scripted"), true);
    Alternation alternation;
    int round = 0;
    for (auto _ : state) {
      const std::string query = "?" + std::to_string(++round);
      for (const Side side : Alternation::order(round)) {
        switch (side) {
          case kWithout:
            alternation.add(side, plain.load(server.url("/page") + query, false));
            break;
          case kWith5:
            alternation.add(side, extended.load(server.url("/page") + query, true));
            break;
          default:
            alternation.add(side, scripted.load(server.url("/scripted") + query, true));
        }
      }
    }
    if (!alternation.stalled().empty()) {
      state.SkipWithError(alternation.stalled().c_str());
    }
    alternation.report(state);
  }
  removeDataFolder(dataDir);
}
BENCHMARK(PageLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8);

void StartUp(benchmark::State& state) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::filesystem::path dataDir = freshFolder();
  LocalServer server({{"/page", plainPage()}, {"/scripted", scriptedPage()}});
  {
    Browser first(dataDir / "Extended");
    if (!addExtensions(first, dataDir)) {
      state.SkipWithError("an extension did not load");
      return;
    }
  }
  Alternation alternation;
  int round = 0;
  for (auto _ : state) {
    for (const Side side : Alternation::order(++round)) {
      const bool extended = side == kWith5;
      const gint64 begun = g_get_monotonic_time();
      Browser browser(dataDir / (extended ? "Extended" : "Plain"));
      LoadTimes times;
      if (browser.listed() == (extended ? std::size_t(kExtensions) : 0u)) {
        const double before = double(g_get_monotonic_time() - begun) / 1000.0;
        times = browser.load(server.url(side == kPageScripts ? "/scripted" : "/page"),
                             side != kWithout);
        times.loaded += before;
        times.scriptsRan += before;
      } else {
        times.stalled = "the profile's remembered extensions were not listed";
      }
      alternation.add(side, times);
    }
  }
  if (!alternation.stalled().empty()) {
    state.SkipWithError(alternation.stalled().c_str());
  }
  alternation.report(state);
  removeDataFolder(dataDir);
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
}  // namespace pembrel::browser::gtk
