/*
 * Runs the commands that act on a single page and checks the call that reaches the fake host, the
 * tab's record in the state and the answer the caller gets. An empty tab ID stands for the active
 * tab, except in set-volume, which wants an existing one. Tests with a table launch a page or
 * clear the host's call log for each case, so that earlier calls do not count. Page source is the
 * asynchronous part: the command waits until the host sends a "source" event for the tab or the
 * timeout passes.
 */
#include <gmock/gmock.h>

#include "base/strings.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The commands that share the same refusals; both tests below run through the whole list, so a new
// page command belongs here too.
const char* const kPageCommands[] = {
    "back",        "forward",         "reload",      "stop", "devtools", "print",    "find",
    "clear-cache", "clear-site-data", "toggle-mute", "zoom", "zoom-in",  "zoom-out", "zoom-reset",
    "pip"};

class PageCommands : public Controller {
 protected:
  // Two tabs with pages, the first loaded and active, the second restored without a view.
  void launchTwoPages() {
    launch(withTabs({savedTab("https://one.test/"), savedTab("https://two.test/")}));
    first = root->state.Tabs[0].ID;
    second = root->state.Tabs[1].ID;
  }
  model::Tab& tab(const std::string& id) {
    // at() throws for an index outside the list. A negative index is caught as well, because the
    // cast turns it into a huge one.
    return root->state.Tabs.at(static_cast<size_t>(model::Index(root->state, id)));
  }

  std::string first;
  std::string second;
};

TEST_F(PageCommands, NeedAHostAndATab) {
  // Set before launch, so the window comes up without a host and even its existing tab cannot be
  // driven.
  hosts.failNew = Error("no engine here");
  launch(withTabs({savedTab("https://one.test/")}));
  for (const char* name : kPageCommands) {
    SCOPED_TRACE(name);
    // The "1" is there for commands that read a value, such as zoom; the refusal has to come
    // whatever the argument is.
    Result<std::string> answer = command(name, "", "1");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "No website is open");
  }
}

TEST_F(PageCommands, RefuseAMissingOrUnloadedTab) {
  launchTwoPages();
  for (const char* name : kPageCommands) {
    SCOPED_TRACE(name);
    Result<std::string> missing = command(name, "no-such-tab", "1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No website is open");
    // Reload is the one command that may act on an unloaded tab: it loads it, as the next test
    // shows.
    if (std::string(name) == "reload") {
      continue;
    }
    Result<std::string> unloaded = command(name, second, "1");
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error().message(), "Load this tab first");
  }
  // Only the first tab's view was ever added, so a refused command does not load the tab on the
  // side.
  EXPECT_THAT(hostOf(*root).callsOf("AddTab"), ::testing::SizeIs(1));
}

TEST_F(PageCommands, ReloadOfAnUnloadedTabLoadsIt) {
  launchTwoPages();
  ASSERT_TRUE(command("reload", second));
  EXPECT_EQ(root->state.ActiveID, second);
  EXPECT_TRUE(root->tabLifecycle().loaded.contains(second));
  // Adding the view already loads the address; a Reload on top would load the page twice.
  EXPECT_THAT(hostOf(*root).callsOf("Reload"), IsEmpty());

  launch(withTabs({savedTab("https://one.test/"), savedTab("https://three.test/")}));
  // Set after launch, when the active tab already has its view, so the failure hits the tab being
  // reloaded.
  hostOf(*root).failures.emplace("AddTab", Error("the engine refused"));
  Result<std::string> failed = command("reload", root->state.Tabs[1].ID);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the engine refused");
}

TEST_F(PageCommands, DriveTheTabsViewInTheHost) {
  launchTwoPages();
  struct Case {
    const char* name;
    const char* b;
    std::string call;  // with the tab's ID after the operation
  };
  // The find argument is either an object with a text query or the plain text to look for.
  // {"query": 5} has no text query, so the whole argument is searched for as it was typed, and so
  // is the JSON string with its quotes. A missing "backward" means forward.
  for (const Case& c : {
           Case{"back", "", "Back"},
           Case{"forward", "", "Forward"},
           Case{"reload", "", "Reload"},
           Case{"stop", "", "Stop"},
           Case{"devtools", "", "DevTools"},
           Case{"print", "", "JS * window.print()"},
           Case{"find", R"({"query": "cat", "backward": true})", "Find * cat backward=1"},
           Case{"find", R"({"query": "dog"})", "Find * dog backward=0"},
           Case{"find", "plain words", "Find * plain words backward=0"},
           Case{"find", R"({"query": 5})", R"(Find * {"query": 5} backward=0)"},
           Case{"find", R"("quoted")", R"(Find * "quoted" backward=0)"},
           Case{"find", "", "Find *  backward=0"},
           Case{"clear-cache", "", "ClearData * site=0"},
           Case{"clear-site-data", "", "ClearData * site=1"},
       }) {
    SCOPED_TRACE(std::string(c.name) + " " + c.b);
    fakes::FakeHost& host = hostOf(*root);
    host.calls.clear();
    // An empty first argument means the active tab.
    ASSERT_TRUE(command(c.name, "", c.b));
    std::string expected = c.call;
    const size_t star = expected.find('*');
    // The star marks where the tab's ID goes: "JS * window.print()" gets it in the middle, while
    // "Back" has no star and gets the ID at its end.
    expected =
        star == std::string::npos ? expected + " " + first : expected.replace(star, 1, first);
    EXPECT_THAT(host.calls, ::testing::Contains(expected));
  }
}

TEST_F(PageCommands, HostErrorsAreTheAnswer) {
  launchTwoPages();
  hostOf(*root).failures.emplace("Back", Error("tab is not ready"));
  Result<std::string> answer = command("back", first);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "tab is not ready");
}

TEST_F(PageCommands, ZoomIsKeptFiniteAndInRange) {
  struct Case {
    const char* name;
    double before;
    const char* b;
    double zoom;          // after the command
    const char* message;  // the error, if any
  };
  // Zoom is held between 0.25 and 5: a step up from 4.95 stops at 5, and "-3" becomes 0.25.
  // Infinities and NaN are read as numbers but refused, because clamping cannot make a usable zoom
  // of NaN. A leading space or trailing text makes the argument no number at all, and 1e400 is too
  // large for a double.
  for (const Case& c : {
           Case{"zoom-in", 4.95, "", 5, ""},
           Case{"zoom-in", 1, "", 1.1, ""},
           Case{"zoom-out", 0.3, "", 0.25, ""},
           Case{"zoom-reset", 3, "", 1, ""},
           Case{"zoom", 1, "7", 5, ""},
           Case{"zoom", 1, "0.1", 0.25, ""},
           Case{"zoom", 1, "1.5e0", 1.5, ""},
           Case{"zoom", 1, "+2", 2, ""},
           Case{"zoom", 1, "-3", 0.25, ""},
           Case{"zoom", 1.2, "NaN", 1.2, "Zoom must be a finite number"},
           Case{"zoom", 1.2, "inf", 1.2, "Zoom must be a finite number"},
           Case{"zoom", 1.2, "-Infinity", 1.2, "Zoom must be a finite number"},
           Case{"zoom", 1.2, "abc", 1.2, "\"abc\" is not a number"},
           Case{"zoom", 1.2, "", 1.2, "\"\" is not a number"},
           Case{"zoom", 1.2, " 2", 1.2, "\" 2\" is not a number"},
           Case{"zoom", 1.2, "nan(1)", 1.2, "\"nan(1)\" is not a number"},
           Case{"zoom", 1.2, "1e400", 1.2, "\"1e400\" is out of range"},
       }) {
    SCOPED_TRACE(std::string(c.name) + " " + c.b);
    model::Tab page = savedTab("https://zoom.test/");
    page.Zoom = c.before;
    launch(withTabs({page}));
    Result<std::string> answer = command(c.name, "", c.b);
    // Compared with a tolerance, since a sum such as 1 + 0.1 need not be exact in binary.
    EXPECT_NEAR(tab(page.ID).Zoom, c.zoom, 1e-9);
    EXPECT_NEAR(published(*root).Tabs[0].Zoom, c.zoom, 1e-9);
    if (*c.message) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message(), c.message);
      // The single call is the one that gave the new view its stored zoom at launch; the refused
      // command added none.
      EXPECT_THAT(hostOf(*root).callsOf("SetZoom"),
                  ElementsAre("SetZoom " + page.ID + " " + formatNumber(c.before)));
    } else {
      EXPECT_TRUE(answer);
      // The last call counts here, as launch made one before it. The host must get the clamped
      // value that was stored, not the one asked for.
      EXPECT_EQ(hostOf(*root).callsOf("SetZoom").back(),
                "SetZoom " + page.ID + " " + formatNumber(tab(page.ID).Zoom));
    }
    root.reset();
  }
}

TEST_F(PageCommands, ToggleMuteFlipsAndUnmutingASilentTabRestoresTheVolume) {
  model::Tab page = savedTab("https://sound.test/");
  page.Muted = true;
  // Unmuting at volume 0 would still be silent, so the command must also raise the volume to 1.
  page.Volume = 0;
  launch(withTabs({page}));
  fakes::FakeHost& host = hostOf(*root);
  host.calls.clear();

  ASSERT_TRUE(command("toggle-mute", page.ID));
  EXPECT_FALSE(tab(page.ID).Muted);
  EXPECT_EQ(tab(page.ID).Volume, 1);
  // The order matters to this check: first the mute is lifted, then the volume is set and marked
  // to be kept.
  EXPECT_THAT(host.calls,
              ElementsAre("SetMuted " + page.ID + " 0", "SetVolume " + page.ID + " 1 persist=1"));

  ASSERT_TRUE(command("toggle-mute", page.ID));
  EXPECT_TRUE(tab(page.ID).Muted);
  // Muting leaves the volume alone, so the next unmute can bring back the same loudness.
  EXPECT_EQ(tab(page.ID).Volume, 1);

  host.failures.emplace("SetMuted", Error("tab is not ready"));
  Result<std::string> failed = command("toggle-mute", page.ID);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "tab is not ready");
  // The record follows the host: when the host refuses to unmute, the tab must not claim to be
  // audible.
  EXPECT_TRUE(tab(page.ID).Muted);
}

TEST_F(PageCommands, SetVolumeRoundsClampsAndMutesAtZero) {
  struct Case {
    const char* json;
    double volume;
    bool muted;
    std::vector<std::string> calls;  // with "*" for the tab's ID
  };
  // The volume is rounded to two decimals and held between 0 and 1: 0.335 becomes 0.34, 1.7
  // becomes 1 and -3 becomes 0. Reaching 0 also mutes the tab, which adds a second call. persist=0
  // is sent only while dragging, and a missing "dragging" counts as false.
  for (const Case& c : {
           Case{R"({"volume": 0.333, "dragging": false})",
                0.33,
                false,
                {"SetVolume * 0.33 persist=1"}},
           Case{R"({"volume": 0.335})", 0.34, false, {"SetVolume * 0.34 persist=1"}},
           Case{R"({"volume": 1.7})", 1, false, {"SetVolume * 1 persist=1"}},
           Case{R"({"volume": 0})", 0, true, {"SetVolume * 0 persist=1", "SetMuted * 1"}},
           Case{R"({"volume": -3})", 0, true, {"SetVolume * 0 persist=1", "SetMuted * 1"}},
           Case{R"({"volume": 0.5, "dragging": true})", 0.5, false, {"SetVolume * 0.5 persist=0"}},
       }) {
    SCOPED_TRACE(c.json);
    model::Tab page = savedTab("https://sound.test/");
    launch(withTabs({page}));
    fakes::FakeHost& host = hostOf(*root);
    host.calls.clear();
    const size_t published = shellWindow(*root).count("browser:state");

    ASSERT_TRUE(command("set-volume", page.ID, c.json));

    EXPECT_DOUBLE_EQ(tab(page.ID).Volume, c.volume);
    EXPECT_EQ(tab(page.ID).Muted, c.muted);
    std::vector<std::string> expected;
    // Taken by value, because the star in the text is replaced and the table is const.
    for (std::string call : c.calls) {
      expected.push_back(call.replace(call.find('*'), 1, page.ID));
    }
    EXPECT_EQ(host.calls, expected);
    // While the slider moves nothing is published; where it stops is.
    const bool dragging = std::string(c.json).find("true") != std::string::npos;
    EXPECT_EQ(shellWindow(*root).count("browser:state"), published + (dragging ? 0 : 1));
    root.reset();
  }
}

TEST_F(PageCommands, SetVolumeRefusesWhatIsNotAVolumeForAnExistingTab) {
  launchTwoPages();
  struct Case {
    std::string id;
    const char* json;
    const char* message;
  };
  // Wrong types are refused rather than converted, and so is 1e999, which no double can hold. The
  // last two cases carry a valid volume, so it is the tab that fails; an empty ID does not fall
  // back to the active tab here.
  for (const Case& c : {
           Case{first, "", "Invalid volume"},
           Case{first, "loud", "Invalid volume"},
           Case{first, "{}", "Invalid volume"},
           Case{first, "[0.5]", "Invalid volume"},
           Case{first, R"({"volume": "loud"})", "Invalid volume"},
           Case{first, R"({"volume": null})", "Invalid volume"},
           Case{first, R"({"volume": 1e999})", "Invalid volume"},
           Case{first, R"({"volume": 0.5, "dragging": "yes"})", "Invalid volume"},
           Case{"", R"({"volume": 0.5})", "Tab no longer exists"},
           Case{"gone", R"({"volume": 0.5})", "Tab no longer exists"},
       }) {
    SCOPED_TRACE(c.id + " " + c.json);
    Result<std::string> answer = command("set-volume", c.id, c.json);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), c.message);
  }
  // The first tab is still at its starting volume, so no refused request changed it part of the
  // way.
  EXPECT_EQ(tab(first).Volume, 1);
  EXPECT_THAT(hostOf(*root).callsOf("SetVolume"), IsEmpty());
}

TEST_F(PageCommands, SetVolumeOfATabWithoutAViewOnlyChangesItsRecord) {
  launchTwoPages();
  hostOf(*root).calls.clear();
  ASSERT_TRUE(command("set-volume", second, R"({"volume": 0})"));
  // The rule that volume 0 mutes holds for the record as well, although there is no view to tell.
  EXPECT_TRUE(tab(second).Muted);
  EXPECT_THAT(hostOf(*root).callsOf("SetVolume"), IsEmpty());
  EXPECT_THAT(hostOf(*root).callsOf("SetMuted"), IsEmpty());
}

class PageSource : public PageCommands {
 protected:
  // The engine answers every source request with this report.
  void answerWith(const std::string& text, const std::string& error) {
    // text and error are captured by value, since the callback runs long after answerWith has
    // returned.
    hostOf(*root).onSource = [this, text, error](const std::string& id) {
      // Posted instead of sent at once, so the event arrives after the host's Source call has
      // returned and not in the middle of it.
      shell.post([this, id, text, error] {
        browser::Event event = tabEvent("source", id);
        event.Text = text;
        event.Error = error;
        hostOf(*root).send(event);
      });
    };
  }
};

TEST_F(PageSource, IsTheEnginesAnswerOrItsError) {
  launchTwoPages();
  answerWith("<html>one</html>", "");
  Result<std::string> answer = command("source");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value(), "<html>one</html>");

  answerWith("", "the page went away");
  answer = command("source", first);
  // An error reported by the page still gives a successful answer: a sentence that can be shown in
  // place of the source.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value(), "Pembrel could not read this page: the page went away");
  // Both requests must be gone, or a later event for the tab would find a caller that no longer
  // waits.
  EXPECT_TRUE(root->sourceRequests().empty());
}

TEST_F(PageSource, NeedsALoadedPage) {
  launchTwoPages();
  // An unloaded tab gets the same message as a missing one here, not the "Load this tab first" of
  // the other page commands.
  for (const std::string& id : {second, std::string("gone")}) {
    Result<std::string> answer = command("source", id);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "No website is open");
  }
  // Here the host refuses the request itself, so no event will follow. The error is the answer,
  // and the waiting entry has to be taken out again.
  hostOf(*root).failures.emplace("Source", Error("tab is not ready"));
  Result<std::string> answer = command("source", first);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "tab is not ready");
  EXPECT_TRUE(root->sourceRequests().empty());
}

TEST_F(PageSource, GivesUpWhenThePageDoesNotAnswer) {
  launchTwoPages();
  // Shortened so that the test waits 20ms of real time for an answer that never comes.
  root->sourceRequests().timeout = 20ms;
  Result<std::string> answer = command("source", first);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "Reading page source timed out");
  EXPECT_TRUE(root->sourceRequests().empty());

  // A late answer finds nobody waiting and changes nothing.
  browser::Event late = tabEvent("source", first);
  late.Text = "<html>late</html>";
  hostOf(*root).send(late);
  EXPECT_TRUE(root->sourceRequests().empty());
}

TEST_F(PageSource, OneAnswerServesEveryCallerWaitingForThatPage) {
  launchTwoPages();
  std::vector<Result<std::string>> answers;
  std::mutex answersMutex;
  // The command blocks its caller until the page answers, so it runs on worker threads while the
  // shell stays free to handle the posted event.
  shell.callFromWorker([&] {
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) {
      callers.emplace_back([&] {
        Result<std::string> answer = root->Command(from(*root), "source", first, "");
        // The two callers finish at about the same time and add to the same vector.
        std::lock_guard lock(answersMutex);
        answers.push_back(std::move(answer));
      });
    }
    // Both wait once the host was asked twice; then the page answers once.
    while (true) {
      std::vector<std::string> asked;
      // The host's call log is read through the shell, where the host is used, so this thread does
      // not read it during a change.
      shell::invokeSync(shell, [&] { asked = hostOf(*root).callsOf("Source"); });
      if (asked.size() == 2) {
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    shell.post([&] {
      browser::Event event = tabEvent("source", first);
      event.Text = "<p>shared</p>";
      hostOf(*root).send(event);
    });
    // Joining here keeps the captured vector and mutex alive for as long as the threads use them,
    // and lets the checks below read the answers without the lock.
    for (std::thread& caller : callers) {
      caller.join();
    }
  });
  ASSERT_EQ(answers.size(), 2u);
  for (const Result<std::string>& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), "<p>shared</p>");
  }
}

}  // namespace
}  // namespace pembrel::testing
