// Questions pages ask the user: the window's list reaches the front end, answers reach the host.
#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PermissionPrompts : public Controller {
 protected:
  void launchPages() {
    launch(withTabs({savedTab("http://127.0.0.1:8080/call"), savedTab("https://two.test/")}));
    first = root->state.Tabs[0].ID;
    second = root->state.Tabs[1].ID;
    ASSERT_TRUE(root->activate(second));
    ASSERT_TRUE(root->activate(first));
  }
  fakes::FakeHost& host() { return hostOf(*root); }
  fakes::FakeWindow& frontEnd() { return shellWindow(*root); }

  void ask(const std::string& tab, const std::string& kind, const std::string& url) {
    browser::Event event = tabEvent("permission", tab);
    event.Text = kind;
    event.URL = url;
    host().send(event);
  }
  Json prompts() { return frontEnd().last("browser:permissions"); }

  std::string first;
  std::string second;
};

TEST_F(PermissionPrompts, TheFrontEndHearsEveryOpenQuestionOfTheWindow) {
  launchPages();
  ask(first, "camera", "http://127.0.0.1:8080/call");
  ask(second, "location", "https://two.test/");
  const Json both = Json::array(
      {Json{{"tabId", first}, {"url", "http://127.0.0.1:8080/call"}, {"kind", "camera"}},
       Json{{"tabId", second}, {"url", "https://two.test/"}, {"kind", "location"}}});
  // Listed by tab ID, whatever order the questions came in.
  EXPECT_EQ(prompts(), first < second ? both : Json::array({both[1], both[0]}));
  ASSERT_EQ(prompts().size(), 2u);

  // The tab's next question replaces the answered one; a tab that asks nothing leaves the list.
  ask(first, "microphone", "http://127.0.0.1:8080/call");
  ask(second, "", "");
  ASSERT_EQ(prompts().size(), 1u);
  EXPECT_EQ(prompts()[0]["kind"], "microphone");

  // A closed tab asks nothing; its host refused the engine's request as the view went.
  ASSERT_TRUE(command("close-tab", first));
  EXPECT_EQ(prompts(), Json::array());
  EXPECT_THAT(host().callsOf("CloseTab"), ElementsAre("CloseTab " + first));

  // A question about a tab the window does not know is dropped.
  const size_t sent = frontEnd().count("browser:permissions");
  ask("gone", "camera", "https://gone.test/");
  EXPECT_EQ(frontEnd().count("browser:permissions"), sent);
}

TEST_F(PermissionPrompts, AnswersGoToTheHostAndChangeNoState) {
  launchPages();
  ask(first, "camera", "http://127.0.0.1:8080/call");
  const size_t published = frontEnd().count("browser:state");
  struct Case {
    std::string tab;
    std::string answer;
    std::string error;  // empty when the host gets the answer
  };
  const std::vector<Case> cases{
      {"gone", "maybe", "Choose Allow or Block"},  // the answer is checked first
      {"", "allow", "Tab no longer exists"},
      {first, "allow", ""},
      {first, "deny", ""},
      {first, "Allow", "Choose Allow or Block"},
      {first, "", "Choose Allow or Block"},
      {"gone", "deny", "Tab no longer exists"},
  };
  for (const Case& test : cases) {
    host().calls.clear();
    const Result<std::string> answer = command("answer-permission", test.tab, test.answer);
    if (test.error.empty()) {
      EXPECT_TRUE(answer) << test.answer;
      EXPECT_THAT(host().callsOf("AnswerPermission"),
                  ElementsAre("AnswerPermission " + test.tab + " " + test.answer));
    } else {
      ASSERT_FALSE(answer) << test.tab << " " << test.answer;
      EXPECT_EQ(answer.error().message(), test.error);
      EXPECT_THAT(host().callsOf("AnswerPermission"), IsEmpty());
    }
  }
  // The host's own refusal (the question went meanwhile) reaches the user unchanged.
  host().failures.emplace("AnswerPermission", Error("This website no longer asks for permission"));
  const Result<std::string> late = command("answer-permission", first, "allow");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "This website no longer asks for permission");
  EXPECT_EQ(frontEnd().count("browser:state"), published);
}

TEST_F(PermissionPrompts, TheEngineInfoComesFromTheHostModule) {
  launchPages();
  hosts.engine =
      browser::EngineInfo{"WebKitGTK", "WebKitGTK 2.50.4", "Linux", "Pembrel", false, false};
  const Result<std::string> answer = command("engine-info");
  ASSERT_TRUE(answer);
  EXPECT_EQ(Json::parse(answer.value()), Json::parse(R"({"engine": "WebKitGTK 2.50.4",
      "system": "Linux", "prompter": "Pembrel", "systemGrantsDevices": false,
      "defaultBrowserInSettings": false})"));
}

}  // namespace
}  // namespace pembrel::testing
