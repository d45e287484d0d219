// The favicon cache on disk: every new icon a page reports is written through a temporary file
// and followed by a trim that lists the whole folder, so a full cache of 256 icons is the case
// that counts. Serving reads one file per history row or saved link the front end shows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/favicons.h"
#include "base/base64.h"

namespace pembrel {
namespace {

namespace fs = std::filesystem;

// A full cache in a folder of its own, removed afterwards.
struct FullCache {
  fs::path folder;
  std::string icon = "data:image/png;base64," + encodeBase64(std::string(4096, 'p'));

  FullCache() {
    std::string pattern = (fs::temp_directory_path() / "pembrel-bench-XXXXXX").string();
    folder = fs::path(mkdtemp(pattern.data())) / "Favicons";
    for (int i = 0; i < 256; ++i) {
      app::saveFavicon(folder, site(i), icon);
    }
  }
  ~FullCache() {
    std::error_code ignored;
    fs::remove_all(folder.parent_path(), ignored);
  }
  static std::string site(int i) { return "https://site" + std::to_string(i) + ".test/"; }
};

void BM_SaveNewSiteIntoFullCache(benchmark::State& run) {
  FullCache cache;
  int next = 256;
  for (auto _ : run) {
    app::saveFavicon(cache.folder, FullCache::site(next++), cache.icon);
  }
}
BENCHMARK(BM_SaveNewSiteIntoFullCache)->Unit(benchmark::kMicrosecond);

void BM_SaveSameIconAgain(benchmark::State& run) {
  FullCache cache;
  for (auto _ : run) {
    app::saveFavicon(cache.folder, FullCache::site(7), cache.icon);
  }
}
BENCHMARK(BM_SaveSameIconAgain)->Unit(benchmark::kMicrosecond);

void BM_ServeCachedIcon(benchmark::State& run) {
  FullCache cache;
  const shell::AssetHandler route = app::faviconRoute(cache.folder);
  const shell::AssetRequest request{"GET", "/favicon?url=https%3A%2F%2Fsite42.test%2Fpage"};
  for (auto _ : run) {
    benchmark::DoNotOptimize(route(request));
  }
}
BENCHMARK(BM_ServeCachedIcon)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pembrel
