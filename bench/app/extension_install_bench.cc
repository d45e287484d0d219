// Installing a 10 MiB store package through `Command`, with the store's update service played by
// an HTTPS server on 127.0.0.1 and the fake engine's extension table:
// - BM_InstallToPublishedRecord: from "extension-install" until the window has published the
//   record (folder moved into place, engine load, stored list, every window and store page told);
// - BM_PrepareReview: from "extension-prepare" to the review (download, CRX3 check, unpacking,
//   manifest), the part the user waits for before the review shows.
// Every iteration prepares (or installs) afresh and removes the extension afterwards, untimed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/app.h"
#include "app/window_options.h"
#include "base/files.h"
#include "base/json.h"
#include "extension/crx.h"
#include "fakes/fake_host.h"
#include "fakes/fake_shell.h"
#include "https_server.h"
#include "model/operations.h"
#include "packages.h"

namespace pembrel {
namespace {

namespace fs = std::filesystem;
using extension::testing::HttpsExchange;

// 10 MiB of files that do not compress, plus a manifest.
std::string tenMebibytePackage() {
  std::mt19937_64 random(15);
  std::deque<std::string> files;
  extension::testing::ZipBuilder zip;
  zip.file("manifest.json", R"({"manifest_version": 3, "name": "Large", "version": "1.0",
                                "permissions": ["storage"]})");
  for (int i = 0; i < 10; ++i) {
    std::string bytes(1 << 20, '\0');
    for (size_t j = 0; j < bytes.size(); j += 8) {
      const std::uint64_t value = random();
      std::memcpy(&bytes[j], &value, 8);
    }
    files.push_back(std::move(bytes));
    zip.fileOver("data/blob" + std::to_string(i) + ".bin", files.back());
  }
  return extension::testing::signedCrx(extension::testing::firstKey(), zip.build());
}

// A browser with one window whose store service serves the package.
class Browser {
 public:
  Browser()
      : package_(tenMebibytePackage()),
        server_([this](HttpsExchange& exchange) { serve(exchange); }) {
    std::string pattern = (fs::temp_directory_path() / "pembrel-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    (void)makePrivateFolder(folder_ / "Data");
    model::State state = model::Empty();
    state.Tabs.push_back(model::NewTab("https://example.com/", false));
    state.ActiveID = state.Tabs.front().ID;
    root_ = std::make_shared<app::App>(&shell_, hosts_,
                                       std::make_shared<model::Store>(folder_ / "Data"),
                                       folder_ / "Browser", std::move(state));
    root_->window = &shell_.createWindow(app::browserWindowOptions(root_->state.Settings, "P"));
    root_->bindWindow();
    root_->extensionInstalls().storeTransport = server_.transport();
    // No start-up check in the measurement.
    root_->extensionInstalls().startThread = [](std::function<void()>) {};
    hosts_.post = [this](std::function<void()> work) { shell_.post(std::move(work)); };
    shell_.window(0).ready();
    shell_.runPending();
    link_ = "https://chromewebstore.google.com/detail/large/" + id();
  }
  ~Browser() {
    root_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string id() const {
    return extension::idFromKey(extension::testing::firstKey().publicKey());
  }
  const std::string& link() const { return link_; }
  size_t packageSize() const { return package_.size(); }

  Result<std::string> command(const std::string& name, const std::string& a, const std::string& b) {
    std::optional<Result<std::string>> answer;
    shell_.callFromWorker([&] { answer.emplace(root_->Command({root_->windowID}, name, a, b)); });
    return std::move(*answer);
  }

  // The review token of a fresh preparation.
  std::string prepare() {
    Result<std::string> review = command("extension-prepare", "", link_);
    return review ? parseJson(review.value()).value()["token"].get<std::string>() : "";
  }

  bool published() const {
    const Json shown = shell_.windows.front()->lastState();
    return shown["extensions"].size() == 1 && shown["extensions"][0]["id"] == id();
  }

 private:
  void serve(HttpsExchange& exchange) {
    if (exchange.target().starts_with("/service/update2/crx?")) {
      exchange.send(extension::testing::responseHead(
          302, {"Location: https://clients2.googleusercontent.com/crx/blobs/large"}));
      return;
    }
    exchange.send(extension::testing::responseHead(
        200, {"Content-Length: " + std::to_string(package_.size())}));
    exchange.send(package_);
  }

  fs::path folder_;
  fakes::FakeShell shell_;
  fakes::FakeHostModule hosts_;
  const std::string package_;
  extension::testing::HttpsServer server_;
  std::shared_ptr<app::App> root_;
  std::string link_;
};

Browser& browser() {
  static Browser shared;
  return shared;
}

void BM_InstallToPublishedRecord(benchmark::State& run) {
  Browser& b = browser();
  for (auto _ : run) {
    run.PauseTiming();
    const std::string token = b.prepare();
    run.ResumeTiming();
    const bool installed = b.command("extension-install", "", token).ok() && b.published();
    run.PauseTiming();
    if (!installed || !b.command("extension-remove", b.id(), "").ok()) {
      run.SkipWithError("the installation failed");
      break;
    }
    run.ResumeTiming();
  }
  run.counters["package_MiB"] = static_cast<double>(b.packageSize()) / (1 << 20);
}
BENCHMARK(BM_InstallToPublishedRecord)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void BM_PrepareReview(benchmark::State& run) {
  Browser& b = browser();
  for (auto _ : run) {
    const std::string token = b.prepare();
    run.PauseTiming();
    if (token.empty()) {
      run.SkipWithError("the preparation failed");
      break;
    }
    (void)b.command("extension-cancel", "", token);
    run.ResumeTiming();
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * b.packageSize()));
}
BENCHMARK(BM_PrepareReview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace pembrel
