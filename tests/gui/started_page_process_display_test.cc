// The page process started while the front end loads: the first ordinary page takes it over,
// and a private page never does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/gtk/webkit_host_module.h"
#include "gui_fixture.h"
#include "local_server.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// Gives each test a fresh data folder, a one-page server and a shell window, but no host. The
// tests call Prepare themselves before a host is made, since that order is what they examine.
class StartedPageProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    // mkdtemp fills in the X's in place, so this has to be a writable array. "Browser" below it is
    // not created here.
    char folder[] = "/tmp/pembrel-started-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dataDir_ = std::filesystem::path(folder) / "Browser";
    server_ = std::make_unique<LocalServer>(std::map<std::string, std::string>{
        {"/page", "<!doctype html><title>Page</title><body>page</body>"}});
    window_ = std::make_unique<ShellWindow>(800, 600);
  }

  void TearDown() override {
    if (host_) {
      // The host was made with the window's pointer, so it is closed and released before the
      // window goes.
      host_->Close();
    }
    host_.reset();
    window_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_.parent_path(), ignored);
  }

  void startHost() {
    Result<std::unique_ptr<Host>> made = module_.New(window_->window(), dataDir_, log_.callback());
    ASSERT_TRUE(made.ok()) << made.error().message();
    host_ = std::move(made.value());
    // The bounds start 40 pixels down and end at the window's height: 40 + 560 = 600.
    host_->SetBounds({0, 40, 800, 560});
  }

  // Opens the page in a new tab and waits until it has loaded.
  void open(const std::string& id, bool isPrivate) {
    // Clearing first keeps an earlier completion for the same id from satisfying the wait. A load
    // that ends with an error does not match either, so it fails by timeout.
    log_.clear();
    ASSERT_TRUE(host_->AddTab(id, server_->url("/page"), isPrivate).ok());
    ASSERT_TRUE(log_.waitFor([&](const Event& e) {
      return e.Type == "navigation-completed" && e.TabID == id && e.Error.empty();
    }));
  }

  // Inside the fixture this hides the shared evaluate. It also differs from it in answering "no
  // answer" for a script error, not the error's text.
  std::string evaluate(const std::string& id, const std::string& script) {
    std::optional<Result<std::string>> answer;
    EXPECT_TRUE(
        host_->Evaluate(id, script, [&](Result<std::string> r) { answer = std::move(r); }).ok());
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer && answer->ok() ? answer->value() : "no answer";
  }

  std::filesystem::path dataDir_;
  std::unique_ptr<LocalServer> server_;
  std::unique_ptr<ShellWindow> window_;
  WebKitHostModule module_;
  EventLog log_;
  std::unique_ptr<Host> host_;
};

TEST_F(StartedPageProcess, TheFirstOrdinaryPageLoadsInIt) {
  module_.Prepare(dataDir_);
  // Running the loop here gives what Prepare started some time before the host asks for a page.
  runFor(300ms);
  startHost();
  open("first", false);
  EXPECT_EQ(evaluate("first", "document.title"), R"("Page")");
  // It is an ordinary tab in every way, down to the volume script.
  EXPECT_EQ(evaluate("first", "typeof window.__pembrelSetVolume"), R"("function")");
  // The second tab sees this cookie only if both tabs share a session, so the check below covers
  // the page that came first as well.
  evaluate("first", "document.cookie = 'kept=yes; path=/'");
  open("second", false);
  EXPECT_EQ(evaluate("second", "document.cookie"), R"("kept=yes")");
}

// Here New follows Prepare with no pause, and the private tab is the first to open. Both tabs load
// the same address, so only separate sessions can keep their cookies apart; this is checked in
// both directions.
TEST_F(StartedPageProcess, APrivateFirstPageStaysInItsOwnSession) {
  module_.Prepare(dataDir_);
  startHost();
  open("private", true);
  evaluate("private", "document.cookie = 'who=private; path=/'");
  open("regular", false);
  EXPECT_EQ(evaluate("regular", "document.cookie"), R"("")");
  evaluate("regular", "document.cookie = 'who=regular; path=/'");
  EXPECT_EQ(evaluate("private", "document.cookie"), R"("who=private")");
}

// Prepare reports nothing for a relative path and must not create the folder either; the error
// comes from New.
TEST_F(StartedPageProcess, ARelativeFolderIsLeftToNewToRefuse) {
  module_.Prepare("relative");
  EXPECT_FALSE(std::filesystem::exists("relative"));
  EXPECT_EQ(module_.New(window_->window(), "relative", log_.callback()).error().message(),
            "browser data directory must be absolute");
}

}  // namespace
}  // namespace pembrel::browser::gtk
