// What WebKit itself charges a page load for the script worlds its frame has known, without any
// of this browser's code: plain WebKit views load the same page again and again, and after each
// load some of them run one trivial script in each of N named worlds, as an extension runtime
// does for the content scripts of N extensions.
//
// A frame keeps every world it has run a script in for as long as the frame lives, and gives each
// of them a new global object whenever a new document arrives in it. So the loads after the
// first pay for the worlds although the worlds are only used after the load. The public API has
// no way to make a frame forget a world.
//
// Each round times every side in turn, in an order that changes every round, so all sides see the
// same machine load. Reported per side, as means in milliseconds from the request to the load's
// end: worlds_0_ms, worlds_1_ms, worlds_5_ms; and extra_1_pct, extra_5_pct against worlds_0.
// gtk_extension_runtime_bench's PageLoad cannot do better than extra_5_pct: it is the floor of
// any runtime that gives each extension's content scripts a world of their own.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/ci/bench/gtk/gtk_script_worlds_bench

#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "gui_fixture.h"
#include "local_server.h"
#include "measured_page.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

constexpr std::array<int, 3> kWorldCounts = {0, 1, 5};

// Like most pages it runs a script of its own, so every side's frame has the page's own world.
std::string measuredPage() {
  const std::string ownScript = "<script>document.documentElement.dataset.seen = 1;</script>";
  return "<!doctype html><title>measured</title>" + ownScript + "<body>" + measuredParagraphs() +
         "</body>";
}

// A window with one WebKit view of a context of its own, which uses `worlds` script worlds after
// every load.
class WorldsView {
 public:
  explicit WorldsView(int worlds) : worlds_(worlds) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);  // the view holds it
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), this);
    gtk_widget_show_all(window_);
  }
  ~WorldsView() { gtk_widget_destroy(window_); }
  WorldsView(const WorldsView&) = delete;
  WorldsView& operator=(const WorldsView&) = delete;

  // Loads `url`; answers the milliseconds until its load ended, or nothing when it did not end or
  // the worlds' scripts did not all answer.
  std::optional<double> load(const std::string& url) {
    finished_ = false;
    const gint64 begun = g_get_monotonic_time();
    webkit_web_view_load_uri(view_, url.c_str());
    if (!runUntil([&] { return finished_; })) {
      return std::nullopt;
    }
    const double took = double(g_get_monotonic_time() - begun) / 1000.0;
    answers_ = 0;
    for (int world = 0; world < worlds_; ++world) {
      const std::string name = "bench-world-" + std::to_string(world);
      webkit_web_view_evaluate_javascript(view_, "0", -1, name.c_str(), nullptr, nullptr, answered,
                                          this);
    }
    if (!runUntil([&] { return answers_ == worlds_; })) {
      return std::nullopt;
    }
    return took;
  }

 private:
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) {
      static_cast<WorldsView*>(self)->finished_ = true;
    }
  }
  static void answered(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    g_clear_object(&value);
    g_clear_error(&error);
    ++static_cast<WorldsView*>(self)->answers_;
  }

  int worlds_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool finished_ = false;
  int answers_ = 0;
};

// Same-site loads stay in the view's frame. Cross-site ones alternate between two names of the
// server, 127.0.0.1 and localhost, so that every load goes to another site: WebKit keeps them in
// the view's page process and frame too (each view has one page process throughout), so they pay
// for the worlds as well.
void Loads(benchmark::State& state, bool crossSite) {
  if (!openDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  LocalServer server({{"/page", measuredPage()}});
  std::array<std::unique_ptr<WorldsView>, kWorldCounts.size()> views;
  for (std::size_t side = 0; side < views.size(); ++side) {
    views[side] = std::make_unique<WorldsView>(kWorldCounts[side]);
    // The first load starts the view's page process and gives its frame the worlds.
    if (!views[side]->load(server.url("/page"))) {
      state.SkipWithError("the first load did not end");
      return;
    }
  }
  std::array<double, kWorldCounts.size()> total{};
  int round = 0;
  for (auto _ : state) {
    ++round;
    const std::string host = crossSite && round % 2 == 1 ? "localhost" : "127.0.0.1";
    const std::string url = server.url("/page", host) + "?" + std::to_string(round);
    for (std::size_t turn = 0; turn < views.size(); ++turn) {
      const std::size_t side = (turn + std::size_t(round)) % views.size();
      const std::optional<double> took = views[side]->load(url);
      if (!took) {
        state.SkipWithError(("a load with " + std::to_string(kWorldCounts[side]) +
                             " worlds did not end, or its worlds did not answer")
                                .c_str());
        return;
      }
      total[side] += *took;
    }
  }
  const double rounds = double(state.iterations());
  for (std::size_t side = 0; side < views.size(); ++side) {
    const std::string count = std::to_string(kWorldCounts[side]);
    state.counters["worlds_" + count + "_ms"] = total[side] / rounds;
    if (side > 0) {
      state.counters["extra_" + count + "_pct"] = 100.0 * (total[side] - total[0]) / total[0];
    }
  }
}
BENCHMARK_CAPTURE(Loads, same_site, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(8);
BENCHMARK_CAPTURE(Loads, cross_site, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(8);

}  // namespace
}  // namespace pembrel::browser::gtk
