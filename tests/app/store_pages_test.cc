// Store tabs hear of every change of the install slot and the extension list; the front end's
// question whether the store page shows its own button reads and changes nothing.

#include <gmock/gmock.h>

#include "app/extension_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::IsEmpty;

// Adds what is needed to read the state sent to store pages: the expected script text, and the
// scripts that one tab's view received.
class StorePages : public ExtensionController {
 protected:
  // The script call that gives a store page this state.
  static std::string push(bool blocked, const std::string& busy,
                          const std::vector<std::string>& installed) {
    // The result is compared as a whole string, so the labels must match the program's to the
    // letter. An empty `busy` becomes an empty list, any other value a list of one. The "?." in
    // the script makes the call do nothing on a page that has not defined the object.
    Json state = Json::object();
    state["blocked"] = blocked;
    state["busy"] = busy.empty() ? Json::array() : Json::array({busy});
    state["installed"] = installed;
    state["labels"] = Json{{"add", "Add to Pembrel"},
                           {"added", "Added to Pembrel"},
                           {"installing", "Installing\u2026"}};
    return "window.__pembrelStore?.update(" + dumpJson(state) + ")";
  }

  // The scripts run in a tab, in order.
  std::vector<std::string> scriptsIn(const std::string& tabID) {
    std::vector<std::string> scripts;
    for (const std::string& call : hostOf(*root).callsOf("JS " + tabID)) {
      // Cuts off "JS ", the tab's ID and the space after it: three characters, the ID's length and
      // one more, which leaves the bare script.
      scripts.push_back(call.substr(4 + tabID.size()));
    }
    return scripts;
  }
};

TEST_F(StorePages, StoreTabsFollowTheInstallSlotAndTheList) {
  model::Tab storeTab = savedTab(storeLink);
  model::Tab privateStore = savedTab(storeLink);
  privateStore.Private = true;
  model::Tab other = savedTab("https://example.com/");
  startBrowser(withTabs({storeTab, privateStore, other}));
  // Selecting these tabs gives them views. Without that, their silence below would prove nothing,
  // since a tab without a view cannot run a script.
  for (const model::Tab& tab : {privateStore, other}) {
    ASSERT_TRUE(command("select-tab", tab.ID).ok());
  }
  // Installing takes the token that preparing returned, so the two commands must run in this
  // order.
  const std::string token = tokenOf(command("extension-prepare", "", storeLink));
  ASSERT_TRUE(command("extension-install", "", token).ok());

  // One install gives three updates: the slot is taken, the extension joins the list while the
  // slot is still taken, and then the slot is free.
  EXPECT_THAT(scriptsIn(storeTab.ID),
              ::testing::ElementsAre(push(true, storeID, {}), push(true, storeID, {storeID}),
                                     push(false, "", {storeID})));
  // The private tab shows the same store address and still hears nothing.
  EXPECT_THAT(scriptsIn(privateStore.ID), IsEmpty());
  EXPECT_THAT(scriptsIn(other.ID), IsEmpty());

  // A store page that finished loading hears the state again.
  browser::Event loaded = tabEvent("navigation-completed", storeTab.ID);
  loaded.URL = storeLink;
  hostOf(*root).send(loaded);
  // Three updates from the install plus one for the finished load. The last repeats the current
  // state, as a freshly loaded page has lost what it was told.
  EXPECT_EQ(scriptsIn(storeTab.ID).size(), 4u);
  EXPECT_EQ(scriptsIn(storeTab.ID).back(), push(false, "", {storeID}));
}

TEST_F(StorePages, TheButtonQuestionAnswersFalseUnlessThePageSaysTrue) {
  model::Tab storeTab = savedTab(storeLink);
  model::Tab unloaded = savedTab(storeLink);
  startBrowser(withTabs({storeTab, unloaded}));
  fakes::FakeHost& host = hostOf(*root);
  struct Case {
    std::string name;
    std::string tab;
    std::function<void()> arrange;
    std::string answer;
  };
  // The cases share one host and run in this order, so what one arranges stays in force until a
  // later one replaces it.
  const std::vector<Case> cases = {
      {"the page shows the button", storeTab.ID,
       [&] {
         host.evaluator = [](const std::string&, const std::string&) {
           return std::optional<Result<std::string>>("true");
         };
       },
       "true"},
      {"the page has no script", storeTab.ID,
       [&] {
         host.evaluator = [](const std::string&, const std::string&) {
           return std::optional<Result<std::string>>("false");
         };
       },
       "false"},
      {"the script failed", storeTab.ID,
       [&] {
         host.evaluator = [](const std::string&, const std::string&) {
           return std::optional<Result<std::string>>(Error("ReferenceError"));
         };
       },
       "false"},
      {"the page cannot be asked", storeTab.ID,
       [&] { host.failures.insert_or_assign("Evaluate", Error("tab is not ready")); }, "false"},
      {"the tab has no view", unloaded.ID, [] {}, "false"},
  };
  shell.advance(std::chrono::seconds(1));  // the start's save is done
  // Counted after the start has settled, so that a later difference can come only from the
  // questions.
  const size_t published = shellWindow(*root).count("browser:state");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Result<std::string> placed = command("store-placed", c.tab);
    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed.value(), c.answer);
  }
  // Four questions for five cases: a refused one is still recorded, but the tab without a view is
  // never asked.
  EXPECT_EQ(
      host.callsOf("Evaluate " + storeTab.ID + " window.__pembrelStore?.placed() === true").size(),
      4u);
  // Polled every 1.5 s: it neither publishes nor arms a save.
  EXPECT_EQ(shellWindow(*root).count("browser:state"), published);
  EXPECT_EQ(shell.activeTimers(), 0u);
}

TEST_F(StorePages, APageThatNeverAnswersCountsAsNoButton) {
  startBrowser(withTabs({savedTab(storeLink)}));
  hostOf(*root).evaluator = nullptr;  // the question waits forever
  // The command must come back although the page does not, and it reports success with "false",
  // not an error.
  Result<std::string> placed = command("store-placed", root->state.ActiveID);
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(placed.value(), "false");
}

}  // namespace
}  // namespace pembrel::testing
