// The controller on the real GTK shell with real WebKitGTK page views: commands that wait on the
// caller's thread for a page's answer while the main loop runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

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
          return root.tabLifecycle().loaded.contains(tabID) && !tab.Loading && tab.Title == "Page";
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

// The widget that has the keyboard in the browser window: a page view, the front end's own view
// or nothing.
enum class Keys { Page, FrontEnd, Other };

void findShownPage(GtkWidget* widget, gpointer found) {
  if (WEBKIT_IS_WEB_VIEW(widget) && gtk_widget_is_visible(widget)) {
    *static_cast<GtkWidget**>(found) = widget;
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), findShownPage, found);
  }
}

Keys keyboardOwner(App& root, GtkWidget** page = nullptr) {
  return shell::invokeSync(*root.app, [&] {
    auto* window = static_cast<GtkWindow*>(root.window->nativeHandle());
    auto* overlay = GTK_OVERLAY(gtk_bin_get_child(GTK_BIN(window)));
    GtkWidget* frontEnd = gtk_bin_get_child(GTK_BIN(overlay));
    // The page views live in the host's container, the overlay's other child.
    GtkWidget* shown = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* child = children; child; child = child->next) {
      if (child->data != frontEnd) {
        findShownPage(GTK_WIDGET(child->data), &shown);
      }
    }
    g_list_free(children);
    if (page) {
      *page = shown;
    }
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus && focus == frontEnd) {
      return Keys::FrontEnd;
    }
    return focus && focus == shown ? Keys::Page : Keys::Other;
  });
}

TEST_F(ControllerOnEngineTest, TheKeyboardGoesToTheShownPageOrToTheFrontEnd) {
  const model::Tab first = model::NewTab(server_->url("/page"), false);
  model::Tab second = model::NewTab(server_->url("/page"), false);
  second.Unloaded = true;
  // Nothing listens on the port any more: the load fails.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  model::Tab broken =
      model::NewTab("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", false);
  broken.Unloaded = true;

  runBrowser(withTabs({first, second, broken}), [&](App& root, const shell::CallContext& caller) {
    ASSERT_TRUE(root.SetBounds(caller, 0, 40, 800, 560).ok());
    ASSERT_TRUE(pageShown(root, first.ID));
    EXPECT_EQ(keyboardOwner(root), Keys::Page) << "the page shown at start has no keyboard";

    // The front end takes the keys for its own views and gives them back.
    ASSERT_TRUE(root.Command(caller, "focus-front-end", "", "").ok());
    EXPECT_EQ(keyboardOwner(root), Keys::FrontEnd);
    ASSERT_TRUE(root.Command(caller, "focus-page", "", "").ok());
    EXPECT_EQ(keyboardOwner(root), Keys::Page);

    // Switching to a tab: its page, just made, has the keys.
    GtkWidget* before = nullptr;
    keyboardOwner(root, &before);
    ASSERT_TRUE(root.Command(caller, "select-tab", second.ID, "").ok());
    ASSERT_TRUE(pageShown(root, second.ID));
    GtkWidget* after = nullptr;
    EXPECT_EQ(keyboardOwner(root, &after), Keys::Page);
    EXPECT_NE(after, before);

    // Closing it moves on to the page that fails: its view makes way for the error panel, and
    // the front end, which shows it, gets the keys.
    ASSERT_TRUE(root.Command(caller, "close-tab", "", "").ok());
    ASSERT_TRUE(waitOnMainThread(*root.app, [&] {
      return root.state.ActiveID == broken.ID && !root.state.Tabs.back().Error.empty() &&
             !root.pageArea().pagesVisible;
    })) << "the failed page still covers its panel";
    GtkWidget* shownPage = nullptr;
    EXPECT_EQ(keyboardOwner(root, &shownPage), Keys::FrontEnd);
    EXPECT_EQ(shownPage, nullptr);

    // Back on the working page, which takes the keys again.
    ASSERT_TRUE(root.Command(caller, "select-tab", first.ID, "").ok());
    EXPECT_EQ(keyboardOwner(root), Keys::Page);
  });
}

}  // namespace
}  // namespace pembrel::app
