/*
 * Runs a controller against fake windows and hosts and checks where a change of state ends up: in
 * the record files, in what the front end is sent, and in the host. The tests move the shell's
 * clock by hand, so the 250 ms wait before a save can be checked to the millisecond. A change is
 * either made through the controller's own calls, which publish and schedule the save themselves,
 * or written straight into root->state and followed by emit. Checks on files depend on order: a
 * record left by the start's own save has to be removed before a new one can prove anything.
 */
#include <gmock/gmock.h>

#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using namespace std::chrono_literals;

class Publication : public Controller {};

TEST_F(Publication, ABurstOfChangesGivesOneSave250MillisecondsAfterTheLast) {
  launch(withTabs({model::NewTab("", false)}));
  shell.advance(1s);  // the start's own save
  removeStored("session.json");

  // Each change comes 10 ms after the one before, well inside its 250 ms wait, so the wait has to
  // begin again every time. The changes fall at 0, 10 and so on up to 90 ms, and the loop ends at
  // 100 ms.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(root->Navigate(from(*root), "https://burst" + std::to_string(i) + ".test/"));
    shell.advance(10ms);
  }
  // 100 ms into the burst; the last change was 10 ms ago.
  shell.advance(239ms);
  // 10 ms from the loop and 239 ms here make 249 ms since the last change. The clock stands at 339
  // ms, so a wait counted from the first change would have ended already and left a file.
  EXPECT_FALSE(fileExists("session.json"));
  shell.advance(1ms);
  ASSERT_TRUE(fileExists("session.json"));
  EXPECT_EQ(stored<model::Session>("session").Tabs.at(0).URL, "https://burst9.test/");

  // No second save follows.
  removeStored("session.json");
  // Forty times the delay: a timer left running by one of the earlier changes would have written
  // the file again by now.
  shell.advance(10s);
  EXPECT_FALSE(fileExists("session.json"));
}

TEST_F(Publication, AFailingSaveShowsItsMessage) {
  launch(withTabs({model::NewTab("", false)}));
  // The start's own save finishes while the folder still exists, so the error seen below belongs
  // to the navigation's save.
  shell.advance(1s);
  // The store folder disappears under the running browser.
  removeStored();

  ASSERT_TRUE(root->Navigate(from(*root), "https://a.test/"));
  shell.advance(250ms);
  settleSaves();

  const std::string shown = published(*root).StorageError;
  EXPECT_FALSE(shown.empty());
  // The message must be published as well as kept in the state, or the user would not learn that
  // the save failed.
  EXPECT_EQ(shown, root->state.StorageError);
}

TEST_F(Publication, AnUnreadableRecordIsReportedAndNeverOverwritten) {
  const std::string damaged = "{ not json";
  // The record and its backup are both damaged, so neither can supply the history and Restore has
  // to report an error.
  ASSERT_TRUE(writePrivateFile(storeFolder / "history.json", damaged));
  ASSERT_TRUE(writePrivateFile(storeFolder / "history.backup.json", damaged));
  model::Restored restored = store->Restore();
  ASSERT_TRUE(restored.error);
  // launch takes only a state, so the error from Restore is carried into it by hand.
  restored.state.StorageError = restored.error->message();
  launch(std::move(restored.state));
  EXPECT_THAT(published(*root).StorageError, ::testing::StartsWith("history cannot be read"));

  ASSERT_TRUE(root->Navigate(from(*root), "https://a.test/"));
  shell.advance(250ms);
  settleSaves();

  // The save puts its own message in place of the one from the start. Writing the list in memory
  // over the damaged file would destroy what might still be recovered from it.
  EXPECT_EQ(published(*root).StorageError,
            "history has unrecoverable data; refusing to overwrite it");
  EXPECT_EQ(readFile(storeFolder / "history.json").value(), damaged);
  // One refused record does not hold up the others: the session is still saved.
  EXPECT_EQ(stored<model::Session>("session").Tabs.at(0).URL, "https://a.test/");
}

TEST_F(Publication, SnapshotIsADeepCopyOfTheCallersUnsavedState) {
  launch(withTabs({model::NewTab("", false)}));
  ASSERT_TRUE(root->Navigate(from(*root), "https://unsaved.test/"));

  model::State snapshot;
  // The lambda fills a local variable that the next lines read, so callFromWorker must not return
  // before it has run.
  shell.callFromWorker([&] { snapshot = root->Snapshot(from(*root)); });

  // The clock has not moved since the navigation, so its save is still waiting and the new address
  // can come only from memory.
  ASSERT_FALSE(fileExists("session.json"));
  EXPECT_EQ(snapshot.Tabs.at(0).URL, "https://unsaved.test/");
  EXPECT_EQ(model::toJson(snapshot), model::toJson(root->state));
  // If the copy shared its tabs with the live state, this write would show there too.
  snapshot.Tabs[0].URL = "changed";
  EXPECT_EQ(root->state.Tabs[0].URL, "https://unsaved.test/");
}

TEST_F(Publication, UpdateSettingsRefusesWhatTheFrontEndMayNotSet) {
  launch(withTabs({model::NewTab("", false)}));
  const model::Settings before = root->state.Settings;
  struct Case {
    const char* name;
    std::function<void(model::Settings&)> change;
    const char* message;
  };
  // Permission values are matched with their case: "Allow" is refused although the message spells
  // it that way, while the next test sets Camera to "allow" with success.
  const std::vector<Case> cases = {
      {"tab layout", [](model::Settings& s) { s.TabLayout = "bottom"; }, "Unknown tab layout"},
      {"theme", [](model::Settings& s) { s.Theme = "Dark"; }, "Unknown appearance"},
      {"custom search without %s",
       [](model::Settings& s) {
         s.SearchEngine = "custom";
         s.CustomSearchURL = "https://search.test/?q=";
       },
       "Custom search must be an HTTP(S) URL with %s in its path or query"},
      {"permission", [](model::Settings& s) { s.Location = "Allow"; },
       "Website permissions must be Ask, Allow, or Deny"},
      {"relative download folder", [](model::Settings& s) { s.DownloadDirectory = "Downloads"; },
       "The download directory must be an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Settings settings = before;
    c.change(settings);
    const Status updated = root->UpdateSettings(from(*root), settings);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message(), c.message);
    // All settings are compared, so a refusal that had already applied part of the change would be
    // caught.
    EXPECT_EQ(root->state.Settings, before);
  }

  // The host's refusal of the download folder is passed on, with nothing changed.
  hostOf(*root).failures.emplace("SetDownloadDirectory", Error("folder is read-only"));
  model::Settings settings = before;
  settings.DownloadDirectory = "/read-only";
  EXPECT_EQ(root->UpdateSettings(from(*root), settings).error().message(), "folder is read-only");
  EXPECT_EQ(root->state.Settings, before);
}

TEST_F(Publication, UpdateSettingsClampsAndKeepsWhatBelongsToTheWindow) {
  launch(withTabs({model::NewTab("", false)}));
  const model::Settings before = root->state.Settings;
  struct Case {
    int sidebarWidth;
    int expected;
  };
  // A width out of range is moved to the nearest limit and not refused: 100 becomes 205, 999
  // becomes 400, and 300 stays.
  for (const Case& c : {Case{100, 205}, Case{999, 400}, Case{300, 300}}) {
    model::Settings settings = before;
    settings.SidebarWidth = c.sidebarWidth;
    // The size and the maximised flag follow the window itself, so the values sent here must be
    // ignored.
    settings.WindowWidth = 2000;
    settings.WindowMaximized = !before.WindowMaximized;
    // An empty folder keeps the present one; it is not refused as a relative path.
    settings.DownloadDirectory = "";
    settings.SearchEngine = "no-such-engine";  // passes; searches use the default engine
    settings.Camera = "allow";
    ASSERT_TRUE(root->UpdateSettings(from(*root), settings));
    const model::Settings now = published(*root).Settings;
    EXPECT_EQ(now.SidebarWidth, c.expected);
    EXPECT_EQ(now.WindowWidth, before.WindowWidth);
    EXPECT_EQ(now.WindowMaximized, before.WindowMaximized);
    EXPECT_EQ(now.DownloadDirectory, before.DownloadDirectory);
    EXPECT_EQ(now.SearchEngine, "no-such-engine");
  }
  EXPECT_EQ(hostOf(*root).permissions.Camera, "allow");
}

TEST_F(Publication, TheWindowSizeReachesTheSettingsOnlyFromANormalWindow) {
  launch(withTabs({model::NewTab("", false)}));
  fakes::FakeWindow& window = shellWindow(*root);

  window.resize(1000, 700);
  shell.runPending();
  EXPECT_EQ(root->state.Settings.WindowWidth, 1000);
  EXPECT_EQ(root->state.Settings.WindowHeight, 700);

  // Neither 100 by 50 while minimised nor 1920 by 1080 in full screen may be stored, as either
  // would replace the size the user gave the window.
  window.minimised = true;
  window.resize(100, 50);
  shell.runPending();
  window.minimised = false;
  window.fullscreen = true;
  window.resize(1920, 1080);
  shell.runPending();
  EXPECT_EQ(root->state.Settings.WindowWidth, 1000);

  window.fullscreen = false;
  window.toggleMaximise();
  shell.runPending();
  EXPECT_TRUE(published(*root).Maximized);
  EXPECT_TRUE(root->state.Settings.WindowMaximized);
  // Maximising sets its flag but leaves the normal width alone, so there is still a size to go
  // back to.
  EXPECT_EQ(root->state.Settings.WindowWidth, 1000);
}

// Each change reaches the front end as only what changed, yet what it puts together is always
// the whole state, whatever the change does to the lists.
TEST_F(Publication, EveryChangeCarriesOnlyWhatChangedAndBuildsTheWholeState) {
  model::State start =
      withTabs({model::NewTab("https://a.test/", false), model::NewTab("https://b.test/", false),
                model::NewTab("https://c.test/", false), model::NewTab("https://d.test/", false)});
  // The addresses and titles of 500 visits alone take well over 2000 bytes, the limit checked for
  // each change below, so sending the whole history again cannot pass.
  for (int i = 0; i < 500; ++i) {
    start.History.push_back(model::Visit{model::ID(), "https://h" + std::to_string(i) + ".test/",
                                         "Visit " + std::to_string(i), Time::now()});
  }
  // Set before the launch so that a later case can clear it.
  start.StorageError = "disk full";
  launch(std::move(start));
  fakes::FakeWindow& window = shellWindow(*root);

  const auto visit = [](const std::string& url) {
    return model::Visit{model::ID(), url, "New", Time::now()};
  };
  struct Case {
    const char* name;
    std::function<void(model::State&)> change;
  };
  // The cases run in this order on one state, each starting from what the last one left. The added
  // visit makes 501, so index 300 exists and the cut to 400 really shortens the list.
  const std::vector<Case> cases = {
      {"nothing", [](model::State&) {}},
      {"a new visit",
       [&](model::State& s) { s.History.insert(s.History.begin(), visit("https://new.test/")); }},
      {"an address visited before comes to the front",
       [&](model::State& s) {
         s.History.erase(s.History.begin() + 300);
         s.History.insert(s.History.begin(), visit("https://h300.test/"));
       }},
      {"a tab dragged to the end",
       [](model::State& s) { std::rotate(s.Tabs.begin(), s.Tabs.begin() + 1, s.Tabs.end()); }},
      {"a tab dragged to the front",
       [](model::State& s) { std::rotate(s.Tabs.begin(), s.Tabs.end() - 1, s.Tabs.end()); }},
      {"a title in the middle", [](model::State& s) { s.History[250].Title = "Renamed"; }},
      {"the last visits trimmed", [](model::State& s) { s.History.resize(400); }},
      {"a member that goes away and a setting",
       [](model::State& s) {
         s.StorageError.clear();
         s.Settings.Theme = "dark";
       }},
      {"a member that comes back", [](model::State& s) { s.UpdateReady = "1.2.3"; }},
      {"a saved link and a tab closed",
       [](model::State& s) {
         s.Saved.push_back(model::SavedLink{model::ID(), "", "Saved", "https://s.test/"});
         s.Tabs.pop_back();
       }},
      {"the history cleared", [](model::State& s) { s.History.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(root->state);
    // The case wrote to the state directly, so the publication has to be asked for.
    root->emit();
    EXPECT_EQ(window.lastState(), model::toJson(root->state));
    // Records that did not change are not sent again.
    EXPECT_LT(dumpJson(window.events.back().second).size(), 2000u);
  }

  // A reloaded front end starts from nothing: the next publication is whole.
  frontEndReady(0);
  root->emit();
  // A page that has lost the earlier changes cannot use a further one, so this event has to carry
  // the full state under "state".
  EXPECT_TRUE(window.events.back().second.contains("state"));
  EXPECT_EQ(window.lastState(), model::toJson(root->state));
}

TEST_F(Publication, AClosingWindowPublishesNothingMore) {
  launch(withTabs({model::NewTab("", false)}));
  fakes::FakeWindow& window = shellWindow(*root);
  const size_t published = window.count("browser:state");
  root->shutdown();

  // Both calls come after the shutdown, as late callbacks might, and must have no effect.
  root->emit();
  root->schedulePersist();
  shell.advance(1s);

  EXPECT_EQ(window.count("browser:state"), published);
  // The clock did not move before the shutdown, so the start's own save was still waiting then. It
  // must not be written either, though the second that passed is four times the delay.
  EXPECT_FALSE(fileExists("session.json"));
  EXPECT_TRUE(hostOf(*root).closed);
}

}  // namespace
}  // namespace pembrel::testing
