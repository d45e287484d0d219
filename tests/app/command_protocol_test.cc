/*
 * Tests the Command entry point, which takes a name and two texts and answers with a text or an
 * error. A known name publishes the state once and saves the session even when it fails, an
 * unknown one does neither, and a volume drag or a refused shortcut change is exempt. Other tests
 * check that a command acts on the window it was called for. Publishing is counted in
 * browser:state events; a save shows by the session file reappearing.
 */
#include <gmock/gmock.h>

#include "app/bindings.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;

class CommandProtocol : public Controller {
 protected:
  // Whether a save follows within 250 ms: the session file is written anew.
  bool saves() {
    // Deleting the file first makes its later presence proof of a new write; fileExists waits for
    // the background writer before it looks.
    removeStored("session.json");
    shell.advance(250ms);
    return fileExists("session.json");
  }
};

TEST_F(CommandProtocol, EveryKnownCommandPublishesAndSavesEvenWhenItFails) {
  launch(withTabs({savedTab("https://one.test/"), model::NewTab("https://private.test/", true)}));
  // Lets saves caused by the launch happen now; one still pending would be taken for the first
  // command's.
  shell.advance(1s);
  const std::string privateTab = root->state.Tabs[1].ID;
  struct Case {
    const char* name;
    std::string a;
    const char* b;
    const char* message;  // empty: the command succeeds
    bool known;           // a name the browser knows publishes and saves, whatever the outcome
  };
  // Names are matched with their case, so NEW-TAB is unknown. select-tab-x has no number at its
  // end, yet counts as known and succeeds.
  for (const Case& c : {
           Case{"foo", "", "", "Unknown command: foo", false},
           Case{"", "", "", "Unknown command: ", false},
           Case{"NEW-TAB", "", "", "Unknown command: NEW-TAB", false},
           Case{"store-placed-soon", "", "", "Unknown command: store-placed-soon", false},
           Case{"select-tab", "gone", "", "Tab no longer exists", true},
           Case{"pin-tab", privateTab, "", "Private tabs cannot be pinned", true},
           Case{"zoom", "", "NaN", "Zoom must be a finite number", true},
           Case{"select-tab-x", "", "", "", true},
           Case{"toggle-sidebar", "", "", "", true},
       }) {
    SCOPED_TRACE(c.name);
    const size_t published = shellWindow(*root).count("browser:state");
    Result<std::string> answer = command(c.name, c.a, c.b);
    if (*c.message) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message(), c.message);
    } else {
      EXPECT_TRUE(answer);
    }
    EXPECT_EQ(shellWindow(*root).count("browser:state"), published + (c.known ? 1 : 0));
    EXPECT_EQ(saves(), c.known);
  }
}

TEST_F(CommandProtocol, VolumeAndShortcutChangesSkipTheAfterCommandStep) {
  launch(withTabs({savedTab("https://one.test/")}));
  shell.advance(1s);
  const std::string tab = root->state.ActiveID;

  // Dragging the slider: neither published nor saved.
  const size_t published = shellWindow(*root).count("browser:state");
  ASSERT_TRUE(command("set-volume", tab, R"({"volume": 0.5, "dragging": true})"));
  EXPECT_EQ(shellWindow(*root).count("browser:state"), published);
  // saves() moves the clock on by 250 ms, so a save that was merely delayed that long would show
  // as well.
  EXPECT_FALSE(saves());

  // A refused shortcut change stores nothing and shows nothing.
  Result<std::string> refused = command("set-shortcut", "no-such-shortcut", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Pembrel has no such shortcut");
  EXPECT_EQ(shellWindow(*root).count("browser:state"), published);
  EXPECT_FALSE(saves());
}

TEST_F(CommandProtocol, ACommandActsOnTheCallingWindow) {
  launch(withTabs({savedTab("https://one.test/")}));
  ASSERT_TRUE(command("new-window"));
  app::App& second = window(1);
  // The new window is the last one the shell created, hence the index size() - 1.
  frontEndReady(shell.windows.size() - 1);
  const size_t rootTabs = root->state.Tabs.size();

  Result<std::string> opened = commandFrom(second, "new-tab", "", "https://two.test/");
  ASSERT_TRUE(opened);
  // The root controller receives the command for both windows, so its own unchanged tab count
  // shows that the caller was respected.
  EXPECT_EQ(root->state.Tabs.size(), rootTabs);
  EXPECT_EQ(second.state.ActiveID, opened.value());
  EXPECT_EQ(second.state.Tabs.back().URL, "https://two.test/");
  EXPECT_EQ(published(second).ActiveID, opened.value());
}

TEST_F(CommandProtocol, IsABoundMethodWithThreeTexts) {
  launch(withTabs({savedTab("https://one.test/")}));
  app::Bindings service(root);
  const auto call = [&](const std::string& arguments) {
    std::optional<Result<Json>> answer;
    shell.callFromWorker([&] {
      Result<Json> parsed = parseJson(arguments);
      answer.emplace(service.call(from(*root), "Command", parsed.value()));
    });
    return std::move(*answer);
  };

  Result<Json> opened = call(R"(["new-tab", "", ""])");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.value(), Json(root->state.ActiveID));
  Result<Json> empty = call(R"(["toggle-sidebar", "", ""])");
  ASSERT_TRUE(empty);
  // A command with nothing to report gives an empty text here, not null.
  EXPECT_EQ(empty.value(), Json(""));

  struct Case {
    const char* arguments;
    const char* message;
  };
  // A null is taken as an empty text, so that call gets as far as the command and fails there as
  // an unknown name, while the numbers 1 and 1.5 are refused for their type.
  for (const Case& c : {
           Case{R"(["foo", "", ""])", "Unknown command: foo"},
           Case{R"(["new-tab", ""])", "Command needs more arguments"},
           Case{R"(["new-tab", 1, ""])", "Command argument 2: expected a text, found a number"},
           Case{R"(["zoom", "", 1.5])",
                "Command argument 3: expected a text, found a decimal number"},
           Case{R"([null, "", ""])", "Unknown command: "},
       }) {
    SCOPED_TRACE(c.arguments);
    Result<Json> answer = call(c.arguments);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), c.message);
  }
}

TEST_F(CommandProtocol, ChoosingTheDownloadFolderChangesOnlyTheCallingWindow) {
  launch(withTabs({savedTab("https://one.test/")}));
  ASSERT_TRUE(command("new-window"));
  frontEndReady(shell.windows.size() - 1);
  fakes::FakeWindow& dialogs = shellWindow(*root);
  const std::string before = root->state.Settings.DownloadDirectory;

  // Cancelled: nothing changes and nothing is said.
  Result<std::string> cancelled = command("choose-download-directory");
  // Cancelling is a success with an empty text; a dialog that could not open is an error.
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled.value(), "");
  EXPECT_EQ(root->state.Settings.DownloadDirectory, before);
  EXPECT_EQ(dialogs.dialogTitles, std::vector<std::string>{"Choose Download Folder"});

  dialogs.dialogFailure = Error("The folder dialog could not open");
  Result<std::string> failed = command("choose-download-directory");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "The folder dialog could not open");

  dialogs.dialogFailure.reset();
  const std::string chosen = (folder.path() / "Saved Here").string();
  dialogs.folderAnswer = chosen;
  Result<std::string> answer = command("choose-download-directory");
  ASSERT_TRUE(answer);
  // The choice has to arrive in several places: the answer, the window's state, the state it
  // published, its host and, at the end, the saved session.
  EXPECT_EQ(answer.value(), chosen);
  EXPECT_EQ(root->state.Settings.DownloadDirectory, chosen);
  EXPECT_EQ(published(*root).Settings.DownloadDirectory, chosen);
  EXPECT_EQ(hostOf(*root).downloadDirectory, chosen);
  // The second window holds settings of its own, so it still has the folder it started with.
  EXPECT_EQ(window(1).state.Settings.DownloadDirectory, before);
  EXPECT_TRUE(saves());
}

}  // namespace
}  // namespace pembrel::testing
