/*
 * Checks the watch kept on a tab whose video may float in picture-in-picture: what starts it, how
 * polling the page moves it on, and what ends it. The fixture puts the watches on the shell's fake
 * clock and answers the host's scripts from the pages map, so a test describes a page there,
 * advances the shell by 500ms and reads the result from the watches, the active tab and the
 * window. Once a poll has seen the video floating, the page's next state decides whether its tab
 * is brought back.
 */
#include <gmock/gmock.h>

#include "app/picture_in_picture_scripts.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

// Two loaded pages whose videos the test controls: each tab's page is "floating", "playing" or
// "stopped", and the fake host answers the picture-in-picture scripts from that.
class PictureInPicture : public Controller {
 protected:
  void SetUp() override {
    launch(withTabs({savedTab("https://video.test/"), savedTab("https://other.test/")}));
    // The five-second limit on a video that never floats is measured with this clock, so
    // shell.advance moves it without real waiting.
    root->floatingWatches().now = [this] {
      return std::chrono::steady_clock::time_point(shell.now);
    };
    video = root->state.Tabs[0].ID;
    other = root->state.Tabs[1].ID;
    // Selecting a tab loads its page; video comes last so that it is the active tab when a test
    // begins.
    ASSERT_TRUE(command("select-tab", other));
    ASSERT_TRUE(command("select-tab", video));
    host().evaluations.clear();  // the switches' questions, asked before the pages could answer
    host().evaluator = [this](const std::string& id,
                              const std::string& script) -> std::optional<Result<std::string>> {
      // An empty optional leaves the question open, and the host keeps it in evaluations for a
      // test to answer by hand.
      if (!answering) {
        return std::nullopt;
      }
      const std::string& page = pages[id];
      if (script == app::kFloatingStateScript) {
        // The state script's answer is JSON text, so the quotes belong to it.
        return "\"" + page + "\"";
      }
      if (script == app::kFloatingCheckScript || script == app::kPictureInPictureAvailableScript) {
        return std::string(page == "floating" ? "true" : "false");
      }
      // Fails a command that evaluates a script these tests do not know, instead of giving it a
      // plausible answer.
      return Error("unexpected script");
    };
  }

  fakes::FakeHost& host() { return hostOf(*root); }
  // Counts the state questions alone: a logged call ends with its script's text, which tells them
  // from the other evaluations.
  size_t polls() {
    size_t count = 0;
    for (const std::string& call : host().callsOf("Evaluate")) {
      count += call.ends_with(app::kFloatingStateScript) ? 1 : 0;
    }
    return count;
  }

  std::string video;
  std::string other;
  std::map<std::string, std::string> pages;
  bool answering = true;
};

TEST_F(PictureInPicture, PipRunsTheToggleScriptAndWatchesTheTab) {
  ASSERT_TRUE(command("pip", video));
  EXPECT_EQ(host().callsOf("JS").back(),
            "JS " + video + " " + std::string(app::kPictureInPictureToggleScript));
  EXPECT_TRUE(root->floatingWatches().find(video) != nullptr);
  EXPECT_TRUE(root->floatingWatches().polling());

  // A second "pip" (taking the video back) keeps the watch that is running.
  const std::shared_ptr<app::FloatingTab> watch = root->floatingWatches().find(video);
  ASSERT_TRUE(command("pip", video));
  EXPECT_EQ(root->floatingWatches().find(video), watch);
}

TEST_F(PictureInPicture, AFailedToggleWatchesNothing) {
  host().failures.emplace("JS", Error("script refused"));
  Result<std::string> answer = command("pip", video);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "script refused");
  // A watch makes sense only if the toggle ran, so a refused script must leave neither a watch nor
  // a running poll behind.
  EXPECT_TRUE(root->floatingWatches().empty());
  EXPECT_FALSE(root->floatingWatches().polling());
}

TEST_F(PictureInPicture, LeavingPictureInPictureWhilePlayingBringsTheTabBack) {
  // Set before the switch, because select-tab asks the page being left whether its video floats.
  pages[video] = "floating";
  ASSERT_TRUE(command("select-tab", other));  // leaving a tab whose video floats watches it
  ASSERT_TRUE(root->floatingWatches().find(video) != nullptr);
  fakes::FakeWindow& window = shellWindow(*root);
  window.minimised = true;
  const int focuses = window.focuses;

  shell.advance(500ms);
  // seen records that the video did float. Without it, "playing" could equally mean that
  // picture-in-picture has not opened yet, and the next poll could not take it for a return.
  EXPECT_TRUE(root->floatingWatches().find(video)->seen);
  pages[video] = "playing";
  const size_t published = window.count("browser:state");
  shell.advance(500ms);

  // Floating and then playing means that the video went back into its page, so its tab is
  // activated and published, and the minimised window is restored and focused exactly once.
  EXPECT_EQ(root->state.ActiveID, video);
  EXPECT_EQ(host().active, video);
  EXPECT_GT(window.count("browser:state"), published);
  EXPECT_FALSE(window.minimised);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.focuses, focuses + 1);
  EXPECT_TRUE(root->floatingWatches().empty());

  // Nothing is watched any more, so the poll stops by itself.
  shell.advance(500ms);
  EXPECT_FALSE(root->floatingWatches().polling());
  EXPECT_EQ(shell.activeTimers(), 0u);
}

TEST_F(PictureInPicture, EndOfAWatchWithoutSwitchingTabs) {
  struct Case {
    const char* name;
    const char* after;  // the page once picture-in-picture was left
    bool leaveTab;      // the user switched to the other tab meanwhile
  };
  for (const Case& c : {Case{"video paused when its window closed", "stopped", true},
                        Case{"returned to the tab that is already active", "playing", false}}) {
    SCOPED_TRACE(c.name);
    pages[video] = "floating";
    // The first case leaves the other tab active, so the second has to select the video's tab
    // again.
    ASSERT_TRUE(command("select-tab", video));
    ASSERT_TRUE(command("pip", video));
    if (c.leaveTab) {
      ASSERT_TRUE(command("select-tab", other));
    }
    const std::string activeBefore = root->state.ActiveID;
    shell.advance(500ms);
    ASSERT_TRUE(root->floatingWatches().find(video)->seen);

    pages[video] = c.after;
    fakes::FakeWindow& window = shellWindow(*root);
    const size_t published = window.count("browser:state");
    const int focuses = window.focuses;
    shell.advance(500ms);
    EXPECT_TRUE(root->floatingWatches().empty());
    EXPECT_EQ(root->state.ActiveID, activeBefore);
    // Equal counts show that the watch ended without publishing the state or pulling the window
    // forward.
    EXPECT_EQ(window.count("browser:state"), published);
    EXPECT_EQ(window.focuses, focuses);
    // Lets the poll find nothing to watch and stop before the next case starts its own.
    shell.advance(500ms);
  }
}

TEST_F(PictureInPicture, AVideoThatNeverFloatsIsDroppedAfterFiveSeconds) {
  pages[video] = "playing";
  ASSERT_TRUE(command("pip", video));
  shell.advance(5000ms);
  // The limit has to be exceeded: at exactly 5000ms the watch still stands, and the poll at 5500ms
  // drops it.
  EXPECT_TRUE(root->floatingWatches().find(video) != nullptr);
  shell.advance(500ms);
  EXPECT_TRUE(root->floatingWatches().empty());
  EXPECT_EQ(root->state.ActiveID, video);
  const size_t asked = polls();
  shell.advance(2000ms);
  EXPECT_EQ(polls(), asked);
  EXPECT_FALSE(root->floatingWatches().polling());
}

TEST_F(PictureInPicture, ScriptFailuresEndTheWatchSilently) {
  ASSERT_TRUE(command("pip", video));
  host().evaluator = [](const std::string&,
                        const std::string&) -> std::optional<Result<std::string>> {
    return Error("script failed: no document");
  };
  shell.advance(500ms);
  EXPECT_TRUE(root->floatingWatches().empty());

  // A tab that closes while watched cannot be asked any more.
  host().evaluator = nullptr;
  ASSERT_TRUE(command("pip", video));
  ASSERT_TRUE(command("close-tab", video));
  shell.advance(500ms);
  EXPECT_TRUE(root->floatingWatches().empty());
}

TEST_F(PictureInPicture, AnAnswerForAnEndedWatchIsIgnored) {
  answering = false;
  ASSERT_TRUE(command("pip", video));
  shell.advance(500ms);
  // SetUp emptied evaluations, so the single entry is the poll's question, still unanswered.
  ASSERT_EQ(host().evaluations.size(), 1u);
  // Moved out so that the question's callback outlives the clear and can be called later.
  fakes::FakeHost::Evaluation stale = std::move(host().evaluations.front());
  host().evaluations.clear();

  // The watch ends and a new one begins before the old question is answered.
  root->floatingWatches().end(video);
  ASSERT_TRUE(command("pip", video));
  stale.done(std::string(R"("floating")"));
  // Both watches are for the same tab ID, so the ID cannot tell their answers apart; the late
  // "floating" must not mark the new watch as seen.
  EXPECT_FALSE(root->floatingWatches().find(video)->seen);
}

TEST_F(PictureInPicture, AvailabilityAnswersFalseWheneverItCannotTell) {
  pages[video] = "floating";
  EXPECT_EQ(command("pip-available", video).value(), "true");
  pages[video] = "stopped";
  EXPECT_EQ(command("pip-available", video).value(), "false");

  // An unloaded tab is not asked.
  ASSERT_TRUE(command("unload-tab", other));
  const size_t asked = host().callsOf("Evaluate").size();
  EXPECT_EQ(command("pip-available", other).value(), "false");
  EXPECT_EQ(command("pip-available", "no-such-tab").value(), "false");
  EXPECT_EQ(host().callsOf("Evaluate").size(), asked);

  host().evaluator = [](const std::string&,
                        const std::string&) -> std::optional<Result<std::string>> {
    return Error("script failed: blocked");
  };
  // A script that fails inside the page counts as not available, not as an error of the command.
  EXPECT_EQ(command("pip-available", video).value(), "false");

  // A page that never answers: "false" once the wait is over.
  answering = false;
  host().evaluator = nullptr;
  EXPECT_EQ(command("pip-available", video).value(), "false");

  // When the host refuses the call itself, its error is passed on instead of "false".
  host().failures.emplace("Evaluate", Error("tab is not ready"));
  Result<std::string> refused = command("pip-available", video);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "tab is not ready");
}

}  // namespace
}  // namespace pembrel::testing
