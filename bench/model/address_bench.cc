// ResolveAddress runs for every typed address, command-line argument, page pop-up and restored
// tab, so its cost per call matters most for large restored sessions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/address.h"

namespace pembrel::model {
namespace {

// Any field of Settings not set here keeps its default, so runs differ only in the engine and its
// template.
Settings settingsFor(std::string engine, std::string custom = "") {
  Settings settings;
  settings.SearchEngine = std::move(engine);
  settings.CustomSearchURL = std::move(custom);
  return settings;
}

// The list is built on the first call and then shared by reference, so repeated runs never rebuild
// its strings.
const std::vector<std::string>& mixedInputs() {
  static const std::vector<std::string> inputs = {
      "example.com",
      "https://www.example.com/articles/2024/05/a-long-article-title?ref=home#comments",
      "localhost:3000/app",
      "0.0.0.0:8080",
      "how to tie a bow tie",
      "C:\\Users\\Me\\My Documents\\report.html",
      "/home/me/page.html",
      "about:blank",
      "chrome-extension://abcdefghijklmnopabcdefghijklmnop/popup.html",
      "javascript:alert(1)",
      "ftp://example.com/file",
      "caf\u00E9 cr\u00E8me br\u00FBl\u00E9e recipe",
  };
  return inputs;
}

// Each iteration resolves one address, so the reported time is an average over the mix, not the
// cost of one kind of input.
void resolveMixed(benchmark::State& state, const Settings& settings) {
  const auto& inputs = mixedInputs();
  size_t next = 0;
  for (auto _ : state) {
    // The result is otherwise unused; without this the compiler could drop the work being timed.
    benchmark::DoNotOptimize(ResolveAddress(inputs[next], settings));
    // Walks the inputs in order and wraps, with twelve entries from index 11 back to 0. The list
    // must not be empty, as the remainder would then divide by zero.
    next = (next + 1) % inputs.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ResolveAddressMixed(benchmark::State& state) {
  resolveMixed(state, settingsFor("google"));
}
BENCHMARK(BM_ResolveAddressMixed);

// A custom engine validates its template on every search.
void BM_ResolveAddressMixedCustomEngine(benchmark::State& state) {
  resolveMixed(state, settingsFor("custom", "https://search.example.org/find?q=%s&lang=en"));
}
BENCHMARK(BM_ResolveAddressMixedCustomEngine);

// Times a single kind of input, so a change in the mixed average can be traced to it. Settings are
// built before the loop and stay out of the timing.
void resolveOne(benchmark::State& state, const std::string& input) {
  const Settings settings = settingsFor("google");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResolveAddress(input, settings));
  }
}
BENCHMARK_CAPTURE(resolveOne, explicit_url,
                  std::string("https://www.example.com/articles/2024/05/title?ref=home#top"));
BENCHMARK_CAPTURE(resolveOne, bare_host, std::string("example.com"));
BENCHMARK_CAPTURE(resolveOne, search, std::string("how to tie a bow tie"));
BENCHMARK_CAPTURE(resolveOne, windows_file, std::string("C:\\Users\\Me\\My Documents\\a.html"));
// 4096 + 1 + 4096 = 8193 characters, which shows how the cost grows with length.
BENCHMARK_CAPTURE(resolveOne, long_search, std::string(4096, 'w') + " " + std::string(4096, 'x'));

}  // namespace
}  // namespace pembrel::model
