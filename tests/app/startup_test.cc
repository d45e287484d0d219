#include <gmock/gmock.h>

#include "base/files.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;

class Startup : public Controller {};

TEST_F(Startup, TheHostLearnsWhatTheStateSaysBeforeTheFirstTabLoads) {
  model::State state = withTabs({savedTab("https://a.test/")});
  state.Settings.Camera = "allow";
  state.Settings.Location = "deny";
  model::Extension allowed;
  allowed.ID = "aaaabbbbccccddddeeeeffffgggghhhh";
  allowed.Enabled = true;
  allowed.Private = true;
  allowed.Folder = allowed.ID;
  model::Extension notInPrivate = allowed;
  notInPrivate.ID = "bbbbccccddddeeeeffffgggghhhhiiii";
  notInPrivate.Private = false;
  model::Extension disabled = allowed;
  disabled.Enabled = false;
  state.Extensions = {allowed, notInPrivate, disabled};
  // A chord no default uses.
  const browser::Key chord{75, true, true, true};
  state.Shortcuts.front().Key = model::Key{75, true, true, true};
  const std::string action = state.Shortcuts.front().Action;
  launch(std::move(state));

  fakes::FakeHost& host = hostOf(*root);
  EXPECT_EQ(host.permissions, (browser::Permissions{"allow", "ask", "deny"}));
  EXPECT_EQ(host.shortcuts.at(chord), action);
  ASSERT_EQ(hosts.privateExtensions.size(), 1u);
  EXPECT_THAT(hosts.privateExtensions[0],
              ElementsAre(browser::PrivateExtension{
                  allowed.ID, (folder.path() / "Browser" / "Extensions" / allowed.ID).string()}));
  // Everything is in place before the active tab's view is made.
  const auto addTab =
      std::find_if(host.calls.begin(), host.calls.end(),
                   [](const std::string& call) { return call.starts_with("AddTab"); });
  const auto permissions =
      std::find_if(host.calls.begin(), host.calls.end(),
                   [](const std::string& call) { return call.starts_with("SetPermissions"); });
  EXPECT_LT(permissions, addTab);
  EXPECT_EQ(host.dataDir, folder.path() / "Browser");
}

TEST_F(Startup, StartRunsOnceAndThenTheQueuedActions) {
  launch(withTabs({savedTab("https://a.test/")}), false);
  std::vector<std::string> order;
  root->lifecycle().onReady.push_back(
      [&] { order.push_back(root->host ? "with host" : "without host"); });
  root->lifecycle().onReady.push_back([&] { order.push_back("second"); });

  frontEndReady(0);
  root->start();
  shellWindow(*root).ready();
  shell.runPending();

  EXPECT_THAT(order, ElementsAre("with host", "second"));
  EXPECT_TRUE(root->lifecycle().onReady.empty());
  EXPECT_EQ(hosts.hosts.size(), 1u);
  EXPECT_TRUE(shellWindow(*root).visible);
}

// The first window is made without its front end: on a machine with few cores, the first page's
// web process then starts without the front end's competing with it. The front end loads once
// that page has been committed (or has finished loading), after a limit when it takes too long,
// or at once when no page loads at all; and it loads once.
class FirstWindow : public Controller {
 protected:
  void open(model::State state, const std::vector<std::string>& arguments = {},
            std::optional<app::AppManifest> manifest = std::nullopt) {
    root = std::make_shared<app::App>(&shell, hosts, store, folder.path() / "Browser",
                                      std::move(state));
    root->desktop = desktop;
    root->manifest = std::move(manifest);
    root->openFirstWindow("Pembrel");
    root->restoreFirstWindow(arguments);
    shell.runPending();
  }
  const std::string& frontEnd() { return shellWindow(*root).url; }
};

TEST_F(FirstWindow, ItsFrontEndLoadsOnceTheFirstPageHas) {
  using namespace std::chrono_literals;
  struct Case {
    std::string name;
    model::State state;
    std::vector<std::string> arguments;
    bool waits;  // for the first page
    std::function<void()> pageDone;
  };
  const auto completed = [this] {
    hostOf(*root).send(tabEvent("navigation-completed", root->state.ActiveID));
    shell.runPending();
  };
  const auto committed = [this] {
    hostOf(*root).send(tabEvent("navigation-committed", root->state.ActiveID));
    shell.runPending();
  };
  const auto tooLong = [this] {
    shell.advance(1s);
    EXPECT_EQ(frontEnd(), "") << "the front end waited less than two seconds";
    shell.advance(1s);
  };
  const std::vector<Case> cases = {
      {"a restored page is committed",
       withTabs({savedTab("https://a.test/")}),
       {},
       true,
       committed},
      {"a restored page finishes loading",
       withTabs({savedTab("https://a.test/")}),
       {},
       true,
       completed},
      {"a command-line page finishes loading",
       model::Empty(),
       {"https://b.test/"},
       true,
       completed},
      {"the page takes too long", withTabs({savedTab("https://a.test/")}), {}, true, tooLong},
      {"the only tab is blank", withTabs({savedTab("")}), {}, false, nullptr},
      {"there is no tab", model::Empty(), {}, false, nullptr},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    open(each.state, each.arguments);
    if (each.waits) {
      EXPECT_EQ(frontEnd(), "");
      each.pageDone();
    }
    EXPECT_EQ(frontEnd(), "/");

    // Later loads and the limit passing do not load it again.
    shellWindow(*root).url.clear();
    if (each.waits) {
      completed();
    }
    shell.advance(3s);
    EXPECT_EQ(frontEnd(), "");
    root.reset();
  }
}

// A page that loads before the front end may ask its question before the front end listens
// (which drops what is sent earlier): the question reaches the front end once it does.
TEST_F(FirstWindow, AQuestionAskedBeforeTheFrontEndListensReachesItOnceItDoes) {
  open(withTabs({savedTab("https://a.test/")}));
  browser::Event asked = tabEvent("permission", root->state.ActiveID);
  asked.Text = "camera";
  asked.URL = "https://a.test/";
  hostOf(*root).send(asked);
  shell.runPending();
  shellWindow(*root).events.clear();

  frontEndReady(0);
  EXPECT_EQ(shellWindow(*root).last("browser:permissions"),
            Json::array({Json{
                {"tabId", root->state.ActiveID}, {"url", "https://a.test/"}, {"kind", "camera"}}}));
}

// A site app's window is laid out unlike the browser's: its front end loads at once and places
// the page itself.
TEST_F(FirstWindow, ASiteAppsFrontEndLoadsAtOnce) {
  open(withTabs({savedTab("https://mail.test/")}), {},
       app::AppManifest{"mail", "Mail", "https://mail.test/", false, folder.path()});
  EXPECT_EQ(frontEnd(), "/");
  shellWindow(*root).outer = {816, 616};
  hostOf(*root).send(tabEvent("navigation-committed", root->state.ActiveID));
  shell.runPending();
  EXPECT_EQ(hostOf(*root).bounds.Width, 0) << "the page was placed before the front end said where";
}

// Until the front end reports the page area, the first page sits where the last session's front
// end put it: from the moment its page has been committed (before, its view would show black),
// following the window's size. Once the front end reports, its report rules, and the new insets
// are saved for the next start.
TEST_F(FirstWindow, ItsPageIsPlacedByTheLastInsetsUntilTheFrontEndReports) {
  const model::PageInsets defaults;
  struct Case {
    std::string name;
    std::optional<std::string> file;  // what "page-area.json" and its backup hold
    model::PageInsets placed;
    bool saved;  // the front end's insets are written
  };
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, defaults, true},
      {"stored insets", R"({"left":300,"top":50,"right":10,"bottom":20})", {300, 50, 10, 20}, true},
      {"an inset below zero", R"({"left":-5,"top":50,"right":10,"bottom":20})", defaults, false},
      {"not JSON", "{", defaults, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::filesystem::remove_all(storeFolder);
    ASSERT_TRUE(makePrivateFolder(storeFolder));
    if (each.file) {
      for (const char* name : {"page-area.json", "page-area.backup.json"}) {
        ASSERT_TRUE(replaceFileAtomically(storeFolder / name, *each.file));
      }
    }
    open(withTabs({savedTab("https://a.test/")}));
    fakes::FakeWindow& window = shellWindow(*root);
    window.outer = {816, 616};
    fakes::FakeHost& host = hostOf(*root);
    EXPECT_EQ(host.bounds.Width, 0) << "placed before the page was committed";

    host.send(tabEvent("navigation-committed", root->state.ActiveID));
    shell.runPending();
    const auto within = [&](shell::Size size) {
      return browser::Bounds{
          static_cast<double>(each.placed.Left), static_cast<double>(each.placed.Top),
          static_cast<double>(size.width - each.placed.Left - each.placed.Right),
          static_cast<double>(size.height - each.placed.Top - each.placed.Bottom)};
    };
    EXPECT_EQ(host.bounds, within({816, 616}));
    window.resize(1000, 700);
    shell.runPending();
    EXPECT_EQ(host.bounds, within({1000, 700}));

    frontEndReady(0);
    std::optional<Status> reported;
    shell.callFromWorker([&] { reported = root->SetBounds(from(*root), 280, 28, 712, 664); });
    ASSERT_TRUE(reported && reported->ok());
    const browser::Bounds fromFrontEnd{280, 28, 712, 664};
    EXPECT_EQ(host.bounds, fromFrontEnd);
    window.resize(1100, 700);
    shell.runPending();
    EXPECT_EQ(host.bounds, fromFrontEnd)
        << "the insets moved the page after the front end's report";

    shell.advance(std::chrono::seconds(1));  // the delayed save
    settleSaves();
    EXPECT_EQ(root->state.StorageError, "");
    if (each.saved) {
      EXPECT_EQ(stored<model::PageInsets>("page-area"), (model::PageInsets{280, 28, 8, 8}));
    } else {
      const Result<std::string> kept = readFile(storeFolder / "page-area.json");
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept.value(), *each.file) << "a file the store could not read was overwritten";
    }
    root.reset();
  }
}

}  // namespace
}  // namespace pembrel::testing
