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

}  // namespace
}  // namespace pembrel::testing
