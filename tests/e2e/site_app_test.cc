// A site app as the user makes and starts it: "make-app" for a page on 127.0.0.1 with the
// program built here, then the copy started as its launcher says, beside the browser.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>

#include "app/app.h"
#include "app/window_options.h"
#include "base/files.h"
#include "e2e/page_server.h"
#include "e2e/program_run.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"
#include "fakes/fake_shell.h"
#include "model/state.h"
#include "shell/gtk/freedesktop_integration.h"

namespace pembrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The desktop of the sandbox: real launchers; the file manager is only noted.
class SandboxDesktop : public fakes::FakeDesktop {
 public:
  Status createDesktopShortcut(const shell::DesktopShortcut& shortcut) override {
    (void)FakeDesktop::createDesktopShortcut(shortcut);
    return real.createDesktopShortcut(shortcut);
  }
  shell::gtk::FreedesktopIntegration real{PEMBREL_PROGRAM, "logo"};
};

// The value of a key in a desktop entry's text.
std::string entryValue(const std::string& entry, const std::string& key) {
  const size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) {
    return {};
  }
  const size_t start = at + key.size() + 2;
  return entry.substr(start, entry.find('\n', start) - start);
}

class SiteAppTest : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    if (IsSkipped()) {
      return;
    }
    // The launchers go where the sandboxed programs' desktop would look.
    for (const auto& [name, value] : sandbox_.environment()) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    desktop_->program = PEMBREL_PROGRAM;
    desktop_->apps = sandbox_.root() / "share" / "Pembrel" / "Apps";
  }

  // Makes the app through the controller's "make-app", as the "Make an App" window sends it.
  fs::path makeApp(const std::string& name, const std::string& url) {
    fakes::FakeShell shell;
    fakes::FakeHostModule hosts;
    auto store = std::make_shared<model::Store>(sandbox_.root() / "maker");
    auto root =
        std::make_shared<app::App>(&shell, hosts, store, sandbox_.root() / "maker", model::Empty());
    root->desktop = desktop_;
    root->window = &shell.createWindow(app::browserWindowOptions(root->state.Settings, "Pembrel"));
    root->bindWindow();
    std::optional<Result<std::string>> made;
    shell.callFromWorker([&] {
      made.emplace(root->Command({root->windowID}, "make-app", "",
                                 R"({"name": ")" + name + R"(", "url": ")" + url +
                                     R"(", "separateProfile": true, "desktopShortcut": true})"));
    });
    EXPECT_TRUE(*made) << made->error().message();
    return *made ? fs::path(made->value()) : fs::path();
  }

  // Starts `program` (the browser or a copy) in the sandbox with its output in `logName`.
  std::unique_ptr<Program> startProgram(const fs::path& program, std::vector<std::string> arguments,
                                        const std::string& logName) {
    Launch run = launch(std::move(arguments));
    run.program = program;
    run.log = sandbox_.root() / logName;
    return Program::start(run);
  }

  PageServer server_;
  std::shared_ptr<SandboxDesktop> desktop_ = std::make_shared<SandboxDesktop>();
};

TEST_F(SiteAppTest, TheCopyShowsItsSiteInItsOwnWindowBesideTheBrowser) {
  const fs::path folder = makeApp("Pages", server_.address("/app"));
  ASSERT_FALSE(folder.empty());
  const std::string launcher = log("Desktop/Pages.desktop");
  ASSERT_FALSE(launcher.empty()) << "no launcher on the desktop";
  const fs::path copy = folder / "Pages";
  EXPECT_EQ(entryValue(launcher, "Exec"), "\"" + copy.string() + "\"");
  EXPECT_EQ(entryValue(launcher, "Path"), folder.string());

  std::unique_ptr<Program> browser =
      startProgram(PEMBREL_PROGRAM, {server_.address("/browser")}, "browser.log");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(server_.waitFor("/loaded/browser", 1, kPageLimit)) << log("browser.log");

  std::unique_ptr<Program> siteApp = startProgram(copy, {}, "app.log");
  ASSERT_TRUE(siteApp);
  ASSERT_TRUE(server_.waitFor("/loaded/app", 1, kPageLimit)) << log("app.log");
  EXPECT_GT(pagePixelsOnScreen("site-app.png"), kPagePixels);

  // Both run: the app is an instance of its own, with its own data and profile.
  EXPECT_FALSE(browser->wait(0ms));
  EXPECT_FALSE(siteApp->wait(0ms));
  quit(*siteApp, "app.log");
  quit(*browser, "browser.log");

  EXPECT_THAT(log(fs::relative(folder / "Data" / "session.json", sandbox_.root())),
              HasSubstr(server_.address("/app")));
  EXPECT_TRUE(fs::is_directory(folder / "Browser"));
  EXPECT_EQ(log("data/Data/session.json").find(server_.address("/app")), std::string::npos);
}

TEST_F(SiteAppTest, ADamagedManifestStopsTheCopy) {
  const fs::path folder = makeApp("Broken", server_.address("/broken"));
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(writePrivateFile(folder / "Broken.pembrel.json", "{\"id\": "));
  std::unique_ptr<Program> siteApp = startProgram(folder / "Broken", {}, "broken.log");
  ASSERT_TRUE(siteApp);
  EXPECT_EQ(siteApp->wait(30s), std::optional<int>(1));
  EXPECT_THAT(log("broken.log"), HasSubstr("Invalid Pembrel app manifest"));
  EXPECT_EQ(server_.count("/broken"), 0u);
}

}  // namespace
}  // namespace pembrel::e2e
