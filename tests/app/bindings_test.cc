/*
 * Tests calling the browser's methods by name with a JSON array of arguments. Each call is made
 * for the root window from a worker thread of the fake shell, and is judged by what the fake host
 * recorded, by the snapshot or by the error text. One test covers calls that work, the other calls
 * refused for their name, argument count, type or content.
 */
#include "app/bindings.h"

#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

class Bindings : public Controller {
 protected:
  // Calls a bound method by name from a worker thread, as the shell does.
  Result<Json> call(std::string_view method, const std::string& arguments) {
    // A new Bindings object for each call is enough, because the browser's state lives in `root`.
    app::Bindings service(root);
    // Filled in on the worker; reading it below relies on callFromWorker returning only after the
    // call has finished.
    std::optional<Result<Json>> answer;
    shell.callFromWorker(
        [&] { answer.emplace(service.call(from(*root), method, parseJson(arguments).value())); });
    return std::move(*answer);
  }
};

TEST_F(Bindings, MethodsAreCalledByNameWithPositionalArguments) {
  launch(withTabs({model::NewTab("", false)}));

  ASSERT_TRUE(call("SetBounds", "[0, 40, 800, 560]"));
  EXPECT_EQ(hostOf(*root).bounds, (browser::Bounds{0, 40, 800, 560}));
  ASSERT_TRUE(call("SetChromeRegions",
                   R"([[{"id": "menu", "x": 1, "y": 2, "width": 3, "height": 4,
                         "clip": {"x": 0, "y": 0, "width": 9, "height": 9},
                         "clipRadius": 9, "persistent": true}]])"));
  ASSERT_EQ(hostOf(*root).regions.size(), 1u);
  EXPECT_EQ(hostOf(*root).regions[0].Clip, (browser::Bounds{0, 0, 9, 9}));
  ASSERT_TRUE(call("Navigate", R"(["https://bound.test/"])"));
  ASSERT_TRUE(call("SetOverlayVisible", "[true]"));
  EXPECT_FALSE(hostOf(*root).visible);

  Result<Json> snapshot = call("Snapshot", "[]");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot.value()["tabs"][0]["url"], "https://bound.test/");

  // The settings go back just as the snapshot gave them, so they have to be accepted; a method
  // without a result answers JSON null.
  Result<Json> settings =
      call("UpdateSettings", "[" + dumpJson(snapshot.value()["settings"]) + "]");
  EXPECT_TRUE(settings);
  EXPECT_TRUE(settings.value().is_null());
}

TEST_F(Bindings, MalformedCallsAreRefusedWithASentence) {
  launch(withTabs({model::NewTab("", false)}));
  struct Case {
    const char* method;
    const char* arguments;
    const char* message;
  };
  for (const Case& c : {
           // The messages count arguments from 1, so 800.5 is argument 3. The -1 is a whole number
           // and passes the type check, then is refused for its value.
           Case{"SetBounds", "[0, 40, 800]", "SetBounds needs more arguments"},
           Case{"SetBounds", "[0, 40, 800.5, 560]",
                "SetBounds argument 3: expected a whole number, found a decimal number"},
           Case{"SetBounds", "[0, 40, -1, 560]", "Invalid browser size"},
           Case{"Navigate", "[42]", "Navigate argument 1: expected a text, found a number"},
           Case{"SetChromeRegions", R"([[{"id": "", "width": 1, "height": 1}]])",
                "invalid browser chrome region"},
           Case{"UpdateSettings", "[{}]", "Unknown tab layout"},
           Case{"Quit", "[]", "Pembrel has no method Quit"},
       }) {
    SCOPED_TRACE(std::string(c.method) + c.arguments);
    Result<Json> answer = call(c.method, c.arguments);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), c.message);
  }
  EXPECT_EQ(hostOf(*root).callsOf("SetBounds").size(), 1u);  // only the start's
}

}  // namespace
}  // namespace pembrel::testing
