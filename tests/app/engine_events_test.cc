/*
 * Feeds engine events into a window through the fake host and checks what they change: the tabs
 * and history of the state, the stored files and the messages to the front end. Most tests call
 * launchPages first, then send an event built by tabEvent. Some effects show at once, such as a
 * tab report; others are queued and show only after shell.runPending(), such as opening or closing
 * a tab. Stored files need shell.advance() to pass the saving delay, and cached icons need
 * backgroundTasks().drain(). Checks made between send and runPending prove which kind an effect
 * is.
 */
#include <gmock/gmock.h>

#include "app/favicons.h"
#include "base/base64.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EngineEvents : public Controller {
 protected:
  // A loaded active page, a restored page without a view and a loaded private page.
  void launchPages() {
    model::Tab privatePage = model::NewTab("https://private.test/", true);
    launch(withTabs({savedTab("https://one.test/"), savedTab("https://two.test/"), privatePage}));
    active = root->state.Tabs[0].ID;
    background = root->state.Tabs[1].ID;
    privateTab = root->state.Tabs[2].ID;
    // Activating a tab gives it a view, so the private page is loaded by being active once. The
    // second call puts the first page back in front, and the middle tab, never activated, stays
    // without a view.
    ASSERT_TRUE(root->activate(privateTab));
    ASSERT_TRUE(root->activate(active));
  }
  fakes::FakeHost& host() { return hostOf(*root); }
  fakes::FakeWindow& frontEnd() { return shellWindow(*root); }
  // Index gives -1 for an unknown ID, which the cast turns into the largest size_t, so at() throws
  // instead of handing out a wrong tab. The reference points into the live state, so tests also
  // write through it to set up a case.
  model::Tab& tab(const std::string& id) {
    return root->state.Tabs.at(static_cast<size_t>(model::Index(root->state, id)));
  }
  static std::string pngData(const std::string& bytes) {
    return "data:image/png;base64," + encodeBase64(bytes);
  }

  std::string active;
  std::string background;
  std::string privateTab;
};

TEST_F(EngineEvents, TheTabReportUpdatesTheTab) {
  launchPages();
  tab(active).Title = "Old title";
  tab(active).Error = "This page could not be loaded.";

  browser::Event report = tabEvent("state", active);
  report.Loading = true;
  report.CanGoBack = true;
  report.Audible = true;
  host().send(report);

  const model::Tab& updated = tab(active);
  // The report set no URL or title, and both keep their old values. An empty error does clear the
  // old one, and the flags are taken as they come, so CanGoForward is false.
  EXPECT_EQ(updated.URL, "https://one.test/");
  EXPECT_EQ(updated.Title, "Old title");
  EXPECT_EQ(updated.Error, "");
  EXPECT_TRUE(updated.Loading);
  EXPECT_TRUE(updated.CanGoBack);
  EXPECT_FALSE(updated.CanGoForward);
  EXPECT_TRUE(updated.Audible);
  EXPECT_EQ(published(*root).Tabs[0].Loading, true);

  report.URL = "https://one.test/next";
  report.Title = "Next";
  report.Error = "This page could not be loaded.";
  host().send(report);
  EXPECT_EQ(tab(active).URL, "https://one.test/next");
  EXPECT_EQ(tab(active).Title, "Next");
  EXPECT_EQ(tab(active).Error, "This page could not be loaded.");

  // A report for an unloaded tab never makes it audible; one for a gone tab changes nothing.
  browser::Event late = tabEvent("state", background);
  late.Audible = true;
  host().send(late);
  EXPECT_FALSE(tab(background).Audible);
  // Counted just before the send, so only the event for the gone tab could raise it. The local
  // name hides the published() helper for the rest of this test.
  const size_t published = frontEnd().count("browser:state");
  host().send(tabEvent("state", "gone"));
  EXPECT_EQ(frontEnd().count("browser:state"), published);
}

TEST_F(EngineEvents, ACompletedNavigationIsAVisitSharedAndSaved) {
  launchPages();
  ASSERT_TRUE(command("new-window"));
  app::App& second = window(1);
  // Lets saves still waiting from the launch and the new window finish. Otherwise one of them
  // could write history.json again after it is removed, and the check below would prove nothing
  // about the navigation.
  shell.advance(1s);
  removeStored("history.json");

  browser::Event completed = tabEvent("navigation-completed", active);
  completed.URL = "https://one.test/article";
  completed.Title = "Article";
  host().send(completed);

  ASSERT_EQ(root->state.History.size(), 1u);
  EXPECT_EQ(root->state.History[0].URL, "https://one.test/article");
  EXPECT_EQ(root->state.History[0].Title, "Article");
  EXPECT_EQ(second.state.History, root->state.History);
  EXPECT_EQ(published(second).History.size(), 1u);
  shell.advance(250ms);
  EXPECT_EQ(stored<std::vector<model::Visit>>("history").size(), 1u);

  // A blank page is no visit, but the state is still saved.
  removeStored("session.json");
  completed.URL = "about:blank";
  host().send(completed);
  EXPECT_EQ(root->state.History.size(), 1u);
  shell.advance(250ms);
  EXPECT_EQ(stored<model::Session>("session").Tabs.at(0).URL, "about:blank");

  // A state report is not saved by itself.
  removeStored("session.json");
  host().send(tabEvent("state", active));
  // Four times the 250ms after which the saves above were on disk, so a missing file means no save
  // was queued.
  shell.advance(1s);
  EXPECT_FALSE(fileExists("session.json"));
}

TEST_F(EngineEvents, TheWindowTitleFollowsTheActiveTab) {
  launchPages();
  browser::Event report = tabEvent("state", active);
  report.Title = "Front page";
  host().send(report);
  EXPECT_EQ(frontEnd().title, "Front page \u2014 Pembrel");

  browser::Event elsewhere = tabEvent("state", privateTab);
  elsewhere.Title = "Behind";
  host().send(elsewhere);
  EXPECT_EQ(frontEnd().title, "Front page \u2014 Pembrel");

  // A report without a title keeps the old one, so the title is emptied in the state itself. The
  // next report then sets the window title again, which falls back to the bare name.
  tab(active).Title.clear();
  host().send(tabEvent("state", active));
  EXPECT_EQ(frontEnd().title, "Pembrel");
}

TEST_F(EngineEvents, NewIconsOfOrdinaryTabsGoToTheCache) {
  launchPages();
  root->faviconDir = folder.path() / "Favicons";
  const std::string icon = pngData("\x89PNG one");

  browser::Event report = tabEvent("state", active);
  report.Favicon = icon;
  host().send(report);
  browser::Event hidden = tabEvent("state", privateTab);
  hidden.Favicon = pngData("\x89PNG private");
  host().send(hidden);
  // Icons are written by background tasks, so the files can be checked only after those have
  // finished.
  root->backgroundTasks().drain();

  EXPECT_EQ(tab(active).Favicon, icon);
  EXPECT_EQ(tab(privateTab).Favicon, hidden.Favicon);
  // The cache file is looked up by origin, without the slash that ends the tab's address. It holds
  // the decoded bytes, not the data URL.
  const std::filesystem::path cached = app::faviconFile(root->faviconDir, "https://one.test");
  EXPECT_EQ(readFile(cached).value(), "\x89PNG one");
  EXPECT_FALSE(std::filesystem::exists(app::faviconFile(root->faviconDir, "https://private.test")));

  // The same icon again is not written again.
  std::filesystem::remove(cached);
  host().send(report);
  root->backgroundTasks().drain();
  EXPECT_FALSE(std::filesystem::exists(cached));
}

TEST_F(EngineEvents, PagesOpenNewTabsOnlyForAddressesTheBrowserWouldOpen) {
  launchPages();
  struct Case {
    const char* url;
    std::string opener;
    const char* opened;  // the new tab's address, or empty when nothing opens
    bool isPrivate;
  };
  for (const Case& c : {
           Case{"https://popup.test/", active, "https://popup.test/", false},
           Case{"popup.test", active, "https://popup.test", false},
           Case{"https://inside.test/", privateTab, "https://inside.test/", true},
           Case{"https://orphan.test/", "gone", "https://orphan.test/", false},
           Case{"javascript:alert(1)", active, "", false},
           Case{"data:text/html,hi", active, "", false},
           // window.open() with no address: a blank page that its opener then fills.
           Case{"", active, "about:blank", false},
           Case{"about:blank", privateTab, "about:blank", true},
       }) {
    SCOPED_TRACE(c.url);
    // Tabs opened by earlier cases stay, so each case compares with its own starting count: the
    // first goes from 3 to 4, the second from 4 to 5.
    const size_t tabs = root->state.Tabs.size();
    host().calls.clear();
    browser::Event request = tabEvent("new-tab", c.opener);
    request.URL = c.url;
    host().send(request);
    // Never inside the engine's callback.
    EXPECT_EQ(root->state.Tabs.size(), tabs);
    shell.runPending();
    if (!*c.opened) {
      EXPECT_EQ(root->state.Tabs.size(), tabs);
      EXPECT_THAT(host().calls, IsEmpty());
      continue;
    }
    ASSERT_EQ(root->state.Tabs.size(), tabs + 1);
    const model::Tab& opened = root->state.Tabs.back();
    EXPECT_EQ(opened.URL, c.opened);
    EXPECT_EQ(opened.Private, c.isPrivate);
    EXPECT_EQ(root->state.ActiveID, opened.ID);
    // The opener is passed on even when its tab is gone, so the orphan case expects opener=gone.
    EXPECT_THAT(host().callsOf("AddRelatedTab"),
                ElementsAre("AddRelatedTab " + opened.ID + " " + c.opened + " opener=" + c.opener));
    EXPECT_EQ(published(*root).ActiveID, opened.ID);
    ASSERT_TRUE(root->activate(active));
  }
}

TEST_F(EngineEvents, DownloadsAreKeptByTheirID) {
  launchPages();
  browser::Event progress = tabEvent("download", active);
  progress.DownloadID = "download-1";
  progress.URL = "https://one.test/file.zip";
  progress.Filename = "file.zip";
  progress.Path = "/tmp/file.zip";
  progress.Received = 10;
  progress.Total = 100;
  progress.State = "downloading";
  host().send(progress);
  progress.Received = 100;
  progress.State = "completed";
  host().send(progress);
  // A copy that keeps the address and path and changes the ID, which is what makes it a second
  // entry: three events, two downloads.
  browser::Event other = progress;
  other.DownloadID = "download-2";
  other.State = "interrupted";
  other.Error = "The network failed";
  host().send(other);

  ASSERT_EQ(root->state.Downloads.size(), 2u);
  EXPECT_EQ(root->state.Downloads[0],
            (model::Download{"download-1", "https://one.test/file.zip", "file.zip", "/tmp/file.zip",
                             100, 100, "completed", ""}));
  EXPECT_EQ(root->state.Downloads[1].Error, "The network failed");
  EXPECT_EQ(published(*root).Downloads.size(), 2u);
}

TEST_F(EngineEvents, ShortcutsReachTheFrontEndAfterTheKeyEvent) {
  launchPages();
  struct Case {
    const char* action;
    bool focuses;
  };
  // Actions marked true also focus the shell window, once per press; opening a tab or zooming
  // leaves the focus where it is.
  for (const Case& c : {Case{"find", true}, Case{"source", true}, Case{"history", true},
                        Case{"settings", true}, Case{"downloads", true}, Case{"open-address", true},
                        Case{"new-tab", false}, Case{"zoom-in", false}}) {
    SCOPED_TRACE(c.action);
    const int focuses = frontEnd().focuses;
    browser::Event pressed = tabEvent("shortcut", active);
    pressed.Action = c.action;
    host().send(pressed);
    EXPECT_EQ(frontEnd().count("browser:shortcut"), 0u);
    shell.runPending();
    EXPECT_EQ(frontEnd().last("browser:shortcut"), Json(c.action));
    EXPECT_EQ(frontEnd().focuses, focuses + (c.focuses ? 1 : 0));
    frontEnd().events.clear();
  }
}

// The pages load while the front end still loads, and the shell drops what is sent to a front end
// that has not announced itself: a shortcut pressed meanwhile waits for it.
TEST_F(EngineEvents, ShortcutsPressedBeforeTheFrontEndListensReachItOnceItDoes) {
  launch(withTabs({savedTab("https://one.test/")}), /*ready=*/false);
  // The front end is not ready, so the test starts the restoring itself; launchPages is not used
  // and the active tab is read from the state.
  root->restoreFirstWindow({});
  shell.runPending();
  for (const char* action : {"open-address", "new-tab"}) {
    browser::Event pressed = tabEvent("shortcut", root->state.ActiveID);
    pressed.Action = action;
    host().send(pressed);
  }
  shell.runPending();
  EXPECT_EQ(frontEnd().count("browser:shortcut"), 0u);
  // The focus does not wait for the front end: open-address has already taken it and new-tab takes
  // none, which makes one.
  EXPECT_EQ(frontEnd().focuses, 1);

  frontEnd().events.clear();
  frontEndReady(0);
  std::vector<Json> shortcuts;
  for (const auto& [name, data] : frontEnd().events) {
    if (name == "browser:shortcut") {
      shortcuts.push_back(data);
    }
  }
  EXPECT_EQ(shortcuts, (std::vector<Json>{"open-address", "new-tab"}));
}

TEST_F(EngineEvents, APageClosingItselfIsNotRemembered) {
  launchPages();
  host().send(tabEvent("close-tab", active));
  EXPECT_NE(model::Index(root->state, active), -1);
  shell.runPending();
  EXPECT_EQ(model::Index(root->state, active), -1);
  EXPECT_THAT(root->tabLifecycle().closed, IsEmpty());
  EXPECT_EQ(published(*root).Tabs.size(), 2u);
  EXPECT_THAT(host().callsOf("CloseTab"), ElementsAre("CloseTab " + active));
}

TEST_F(EngineEvents, PointerKeyboardAndMenuEventsPassStraightThrough) {
  launchPages();
  host().send(tabEvent("ctrl-down", ""));
  host().send(tabEvent("ctrl-up", ""));
  browser::Event hover = tabEvent("chrome-hover", "");
  hover.Regions = {"menu", "controls"};
  host().send(hover);
  hover.Regions.clear();
  host().send(hover);
  host().send(tabEvent("menu-dismiss", ""));

  const auto& events = frontEnd().events;
  std::vector<std::pair<std::string, Json>> sent;
  // State messages are mixed in with the events, so they are left out before the order is
  // compared.
  for (const auto& event : events) {
    if (event.first != "browser:state") {
      sent.push_back(event);
    }
  }
  // No runPending comes before this check: these events are sent on at once. Leaving all regions
  // arrives as an empty array, while menu-dismiss carries null.
  EXPECT_THAT(sent, ElementsAre(std::pair<std::string, Json>("browser:ctrl", true),
                                std::pair<std::string, Json>("browser:ctrl", false),
                                std::pair<std::string, Json>("browser:chrome-hover",
                                                             Json{"menu", "controls"}),
                                std::pair<std::string, Json>("browser:chrome-hover", Json::array()),
                                std::pair<std::string, Json>("browser:menu-dismiss", Json())));
}

TEST_F(EngineEvents, AudioReportsNeverMakeAnUnloadedTabAudible) {
  launchPages();
  browser::Event playing = tabEvent("audio-state", active);
  playing.Audible = true;
  playing.Muted = true;
  host().send(playing);
  EXPECT_TRUE(tab(active).Audible);
  EXPECT_TRUE(tab(active).Muted);

  playing.TabID = background;
  host().send(playing);
  EXPECT_FALSE(tab(background).Audible);
  EXPECT_TRUE(tab(background).Muted);
  EXPECT_TRUE(published(*root).Tabs[1].Muted);
}

TEST_F(EngineEvents, FindResultsAnswerOnlyTheVisiblePage) {
  launchPages();
  browser::Event result = tabEvent("find-result", privateTab);
  result.Text = "true";
  host().send(result);
  shell.runPending();
  EXPECT_EQ(frontEnd().count("browser:find-result"), 0u);

  const int focuses = frontEnd().focuses;
  result.TabID = active;
  result.Text = "false";
  result.Error = "The search failed";
  host().send(result);
  EXPECT_EQ(frontEnd().count("browser:find-result"), 0u);
  shell.runPending();
  // Text carries the result as a word, and the front end gets it as a boolean: "false" becomes
  // false. The error goes along in the same message, and is an empty string when there is none.
  EXPECT_EQ(frontEnd().last("browser:find-result"),
            Json::parse(R"({"tabId": ")" + active +
                        R"(", "found": false, "error": "The search failed"})"));
  EXPECT_EQ(frontEnd().focuses, focuses + 1);

  result.Text = "true";
  result.Error.clear();
  host().send(result);
  shell.runPending();
  EXPECT_EQ(frontEnd().last("browser:find-result")["found"], true);
  EXPECT_EQ(frontEnd().last("browser:find-result")["error"], "");
}

TEST_F(EngineEvents, ClearedDataReloadsThePageOrShowsTheError) {
  launchPages();
  host().send(tabEvent("data-cleared", active));
  EXPECT_THAT(host().callsOf("Reload"), IsEmpty());
  shell.runPending();
  EXPECT_THAT(host().callsOf("Reload"), ElementsAre("Reload " + active));

  host().send(tabEvent("data-cleared", background));
  shell.runPending();
  // Still the one call from before, as the host's calls are not cleared: the tab without a view is
  // not reloaded.
  EXPECT_EQ(host().callsOf("Reload").size(), 1u);

  browser::Event failed = tabEvent("data-cleared", active);
  failed.Error = "The site data could not be cleared";
  host().send(failed);
  // The error is on the tab and published without runPending, and no reload follows that could
  // replace it.
  EXPECT_EQ(tab(active).Error, "The site data could not be cleared");
  EXPECT_EQ(published(*root).Tabs[0].Error, "The site data could not be cleared");
  shell.runPending();
  EXPECT_EQ(host().callsOf("Reload").size(), 1u);
}

TEST_F(EngineEvents, StoreInstallsComeOnlyFromTheVisiblePageOfABrowserWindow) {
  launchPages();
  browser::Event install = tabEvent("store-install", privateTab);
  install.URL = "https://chromewebstore.google.com/detail/x/abc";
  host().send(install);
  shell.runPending();
  EXPECT_EQ(frontEnd().count("browser:store-install"), 0u);

  install.TabID = active;
  host().send(install);
  shell.runPending();
  EXPECT_EQ(frontEnd().last("browser:store-install"), Json(install.URL));

  // A manifest makes this a site app's window. The page is still the active one, so only the
  // manifest can stop the request, and the count stays at 1.
  root->manifest = app::AppManifest{};
  host().send(install);
  shell.runPending();
  EXPECT_EQ(frontEnd().count("browser:store-install"), 1u);
}

TEST_F(EngineEvents, AClosingWindowIgnoresEverything) {
  launchPages();
  const size_t events = frontEnd().events.size();
  // The flag alone plays the closing window. The events go straight into browserEvent, so its own
  // check has to turn them away.
  root->lifecycle().shuttingDown = true;
  browser::Event report = tabEvent("state", active);
  report.Title = "Too late";
  root->browserEvent(report);
  root->browserEvent(tabEvent("ctrl-down", ""));
  root->browserEvent(tabEvent("close-tab", active));
  shell.runPending();
  EXPECT_NE(tab(active).Title, "Too late");
  EXPECT_NE(model::Index(root->state, active), -1);
  EXPECT_EQ(frontEnd().events.size(), events);
}

TEST_F(EngineEvents, QueuedWorkStopsWhenTheWindowClosedMeanwhile) {
  launchPages();
  browser::Event request = tabEvent("new-tab", active);
  request.URL = "https://late.test/";
  // Both events arrive while the window is open, so their work is queued; the flag is set only
  // afterwards and has to be looked at again when that work runs.
  host().send(request);
  host().send(tabEvent("close-tab", active));
  root->lifecycle().shuttingDown = true;
  shell.runPending();
  EXPECT_EQ(root->state.Tabs.size(), 3u);
}

}  // namespace
}  // namespace pembrel::testing
