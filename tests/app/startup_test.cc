#include <gmock/gmock.h>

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
// that page has finished loading, after a limit when it takes too long, or at once when no page
// loads at all; and it loads once.
class FirstWindow : public Controller {
 protected:
  void open(model::State state, const std::vector<std::string>& arguments = {}) {
    root = std::make_shared<app::App>(&shell, hosts, store, folder.path() / "Browser",
                                      std::move(state));
    root->desktop = desktop;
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
  const auto tooLong = [this] {
    shell.advance(1s);
    EXPECT_EQ(frontEnd(), "") << "the front end waited less than two seconds";
    shell.advance(1s);
  };
  const std::vector<Case> cases = {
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

}  // namespace
}  // namespace pembrel::testing
