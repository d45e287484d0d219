// The controller on the real GTK shell with real WebKitGTK page views: commands that wait on the
// caller's thread for a page's answer while the main loop runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/window_options.h"
#include "base/files.h"
#include "browser/gtk/webkit_host_module.h"
#include "gui_fixture.h"
#include "local_server.h"
#include "model/state.h"
#include "model/store.h"
#include "shell/gtk/desktop_application.h"

namespace pembrel::app {
namespace {

using namespace std::chrono_literals;
using browser::gtk::testing::LocalServer;

constexpr char kPage[] =
    "<!doctype html><title>Page</title><body><p id=greeting>Hello from the page</p></body>";

// The front end at its smallest: it tells the shell that it listens, as the real one does once
// it has started, and so the window's host starts.
std::optional<shell::AssetResponse> listeningFrontEnd(const shell::AssetRequest&) {
  shell::AssetResponse response;
  response.contentType = "text/html";
  response.body =
      "<!doctype html><script>window.webkit.messageHandlers.pembrel.postMessage("
      "JSON.stringify({type: 'ready'}))</script>";
  return response;
}

// Waits on the calling thread until `done`, asked on the main thread, answers true.
bool waitOnMainThread(shell::Application& application, const std::function<bool()>& done,
                      std::chrono::seconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!shell::invokeSync(application, done)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class ControllerOnEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!browser::gtk::testing::openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    char folder[] = "/tmp/pembrel-controller-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dataDir_ = folder;
    server_ = std::make_unique<LocalServer>(std::map<std::string, std::string>{{"/page", kPage}});
  }

  void TearDown() override {
    server_.reset();
    // The engine's own processes may still be writing their caches for a moment.
    std::error_code error;
    for (int attempt = 0; !dataDir_.empty() && attempt < 20; ++attempt) {
      if (std::filesystem::remove_all(dataDir_, error); !error) {
        break;
      }
      browser::gtk::testing::runFor(100ms);
    }
  }

  // A fresh profile with these tabs, the first one active; downloads stay in the test's folder.
  model::State withTabs(std::vector<model::Tab> tabs) const {
    model::State state = model::Empty();
    state.Settings.DownloadDirectory = (dataDir_ / "Downloads").string();
    state.Tabs = std::move(tabs);
    state.ActiveID = state.Tabs.front().ID;
    return state;
  }

  // Runs the browser as the program does, on this thread's main loop, while `scenario` runs on
  // a worker thread as the shell runs the front end's calls; the browser quits when it ends.
  void runBrowser(
      model::State state,
      const std::function<void(App& root, const shell::CallContext& caller)>& scenario) {
    ASSERT_TRUE(makePrivateFolder(dataDir_ / "Data"));
    auto store = std::make_shared<model::Store>(dataDir_ / "Data");
    browser::gtk::WebKitHostModule hosts;
    // Declared before the controller so that it outlives it, as in the program.
    std::unique_ptr<shell::Application> application;
    auto root =
        std::make_shared<App>(nullptr, hosts, store, dataDir_ / "Browser", std::move(state));
    shell::ApplicationOptions options;
    options.name = "Pembrel";
    options.files = listeningFrontEnd;
    options.webViewDataFolder = dataDir_ / "Shell";
    options.onShutdown = [weakRoot = std::weak_ptr<App>(root)] {
      if (const std::shared_ptr<App> alive = weakRoot.lock()) {
        alive->quitting();
      }
    };
    application = shell::gtk::makeApplication(std::move(options), {});
    root->app = application.get();
    root->window =
        &application->createWindow(browserWindowOptions(root->state.Settings, "Pembrel"));
    root->bindWindow();

    std::thread worker([&, caller = shell::CallContext{root->windowID}] {
      scenario(*root, caller);
      application->quit();
    });
    const Status ran = application->run();
    worker.join();
    root.reset();
    EXPECT_TRUE(ran.ok()) << ran.error().message();
  }

  // Waits until the tab shows the test page, loaded.
  static bool pageShown(App& root, const std::string& tabID) {
    return waitOnMainThread(*root.app, [&] {
      for (const model::Tab& tab : root.state.Tabs) {
        if (tab.ID == tabID) {
          return root.loaded.contains(tabID) && !tab.Loading && tab.Title == "Page";
        }
      }
      return false;
    });
  }

  std::filesystem::path dataDir_;
  std::unique_ptr<LocalServer> server_;
};

TEST_F(ControllerOnEngineTest, SourceCommandWaitsForThePageWhileTheLoopRuns) {
  const model::Tab shown = model::NewTab(server_->url("/page"), false);
  model::Tab waiting = model::NewTab(server_->url("/page"), false);
  waiting.Unloaded = true;  // restored, and not selected since: it has no view

  runBrowser(withTabs({shown, waiting}), [&](App& root, const shell::CallContext& caller) {
    ASSERT_TRUE(root.SetBounds(caller, 0, 40, 800, 560).ok());
    ASSERT_TRUE(pageShown(root, shown.ID)) << "the active tab never showed its page";

    // Empty: the active tab.
    for (const std::string& tab : {std::string(), shown.ID}) {
      const Result<std::string> source = root.Command(caller, "source", tab, "");
      ASSERT_TRUE(source.ok()) << source.error().message();
      EXPECT_NE(source.value().find("<title>Page</title>"), std::string::npos) << source.value();
      EXPECT_NE(source.value().find("Hello from the page</p>"), std::string::npos)
          << source.value();
    }

    struct Refusal {
      std::string command;
      std::string tab;
      std::string message;
    };
    for (const Refusal& refusal : std::vector<Refusal>{
             {"source", waiting.ID, "No website is open"},
             {"source", "no-such-tab", "No website is open"},
             {"find", waiting.ID, "Load this tab first"},
             {"find", "no-such-tab", "No website is open"},
         }) {
      const Result<std::string> answer = root.Command(caller, refusal.command, refusal.tab, "x");
      ASSERT_FALSE(answer.ok()) << refusal.command << " " << refusal.tab;
      EXPECT_EQ(answer.error().message(), refusal.message) << refusal.command << " " << refusal.tab;
    }
  });
}

}  // namespace
}  // namespace pembrel::app
