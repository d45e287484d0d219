/*
 * Runs the commands for saved links, folders, history and downloads against a launched controller,
 * then checks the state they leave, the errors they answer and the calls that reach the fake host
 * and desktop. Many tests write records built by the fixture's helpers straight into root->state,
 * so a command can be tried without browsing first. An unknown ID is often accepted and changes
 * nothing, but cancelling an unknown download is an error. Two tests open a second window to see
 * that a change made in one window reaches the other.
 */
#include <gmock/gmock.h>

#include "base/strings.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LibraryCommands : public Controller {
 protected:
  static model::SavedLink link(std::string id, std::string parent, std::string url = "") {
    // An entry without an address is a folder. This is read before url is moved into the result,
    // since a moved-from string can no longer be relied on.
    const bool folder = url.empty();
    return model::SavedLink{id, std::move(parent), "title " + id, std::move(url), folder};
  }
  std::vector<std::string> savedIDs() const {
    std::vector<std::string> result;
    for (const model::SavedLink& saved : root->state.Saved) {
      result.push_back(saved.ID);
    }
    return result;
  }
  // The title is the same for each visit, so tests tell visits apart by ID and age.
  static model::Visit visit(std::string id, std::string url, Time at) {
    return model::Visit{std::move(id), std::move(url), "visited", at};
  }
  static model::Download download(std::string id, std::string state) {
    model::Download entry;
    entry.ID = std::move(id);
    // Built from entry.ID because id was moved from just above; "done" gives /downloads/done.zip,
    // the path the desktop's call log is compared with.
    entry.Path = "/downloads/" + entry.ID + ".zip";
    entry.State = std::move(state);
    return entry;
  }
};

TEST_F(LibraryCommands, SaveLinkTogglesTheCurrentPage) {
  launch(withTabs({savedTab("https://keep.test/"), model::NewTab("", false)}));
  ASSERT_TRUE(command("save-link"));
  ASSERT_EQ(root->state.Saved.size(), 1u);
  // A copy, so the checks below do not depend on the list keeping its entry in place.
  const model::SavedLink saved = root->state.Saved[0];
  EXPECT_EQ(saved.URL, "https://keep.test/");
  EXPECT_EQ(saved.Title, "https://keep.test/");
  EXPECT_EQ(saved.ParentID, "");
  EXPECT_FALSE(saved.Folder);
  EXPECT_EQ(saved.ID.size(), 24u);
  // The front end must be told as well, so the published state is checked and not only the one in
  // memory.
  EXPECT_EQ(published(*root).Saved.size(), 1u);

  ASSERT_TRUE(command("save-link"));
  EXPECT_THAT(root->state.Saved, IsEmpty());

  // A blank page or a missing tab saves nothing.
  EXPECT_TRUE(command("save-link", root->state.Tabs[1].ID));
  EXPECT_TRUE(command("save-link", "gone"));
  EXPECT_THAT(root->state.Saved, IsEmpty());
}

TEST_F(LibraryCommands, FoldersNeedANameAndAnExistingParent) {
  launch(withTabs({savedTab("https://a.test/")}));
  root->state.Saved = {link("top", ""), link("page", "", "https://a.test/")};
  struct Case {
    const char* parent;
    const char* name;
    const char* expectedParent;
  };
  // A parent counts only if it is an existing folder. "page" is a link and "gone" does not exist,
  // so both folders land at the top level with an empty ParentID instead of being refused.
  for (const Case& c : {Case{"top", "  Inner  ", "top"}, Case{"page", "Not in a link", ""},
                        Case{"gone", "Unknown parent", ""}, Case{"", "Top level", ""}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(command("new-folder", c.parent, c.name));
    // Fetched anew in each pass, because adding an entry may move the list's storage and leave an
    // older reference dangling.
    const model::SavedLink& made = root->state.Saved.back();
    EXPECT_TRUE(made.Folder);
    EXPECT_EQ(made.ParentID, c.expectedParent);
    EXPECT_EQ(made.Title, std::string(trimSpace(c.name)));
  }
  // The last name is an ideographic space, so trimming has to know Unicode white space and not
  // just the ASCII kind.
  for (const char* blank : {"", "   ", "\t\n", "\u3000"}) {
    Result<std::string> refused = command("new-folder", "top", blank);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Enter a folder name");
  }
  // Two entries to begin with plus the four folders made above; the blank names added none.
  EXPECT_EQ(root->state.Saved.size(), 6u);
}

TEST_F(LibraryCommands, RenameTrimsAndRefusesBlankNames) {
  launch(withTabs({savedTab("https://a.test/")}));
  root->state.Saved = {link("top", ""), link("page", "top", "https://a.test/")};
  ASSERT_TRUE(command("rename-saved", "page", "  Renamed "));
  EXPECT_EQ(root->state.Saved[1].Title, "Renamed");
  Result<std::string> refused = command("rename-saved", "page", " ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Enter a name");
  // Renaming an entry that does not exist succeeds and leaves the others as they were.
  EXPECT_TRUE(command("rename-saved", "gone", "Nobody"));
  EXPECT_EQ(root->state.Saved[1].Title, "Renamed");
}

TEST_F(LibraryCommands, MovingAndRemovingFollowTheFolderTree) {
  launch(withTabs({savedTab("https://a.test/")}));
  // Folder a holds folder b and link e, b holds link c, and link d starts at the top level.
  root->state.Saved = {link("a", ""), link("b", "a"), link("c", "b", "https://c.test/"),
                       link("d", "", "https://d.test/"), link("e", "a", "https://e.test/")};

  ASSERT_TRUE(command("move-saved", "d", "b"));
  EXPECT_EQ(root->state.Saved[3].ParentID, "b");
  // Moving a into itself or into its child b would make a loop of parents that no longer hangs
  // from the top level, so both are refused.
  for (const char* target : {"a", "b"}) {
    Result<std::string> refused = command("move-saved", "a", target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "A folder cannot be moved into itself or its descendants");
  }
  // An empty target means the top level. d has to leave b here, or it would go when b is removed
  // below.
  ASSERT_TRUE(command("move-saved", "d", ""));
  EXPECT_EQ(root->state.Saved[3].ParentID, "");

  // Removing a folder takes its contents along: b takes c, and a then takes e, which leaves only
  // d.
  ASSERT_TRUE(command("remove-saved", "b"));
  EXPECT_THAT(savedIDs(), ElementsAre("a", "d", "e"));
  ASSERT_TRUE(command("remove-saved", "a"));
  EXPECT_THAT(savedIDs(), ElementsAre("d"));
  EXPECT_TRUE(command("remove-saved", "gone"));
  EXPECT_THAT(savedIDs(), ElementsAre("d"));
}

TEST_F(LibraryCommands, SavedLinksAndHistoryReachTheOtherWindows) {
  launch(withTabs({savedTab("https://a.test/")}));
  ASSERT_TRUE(command("new-window"));
  app::App& second = window(1);
  ASSERT_TRUE(command("save-link"));
  ASSERT_TRUE(command("new-folder", "", "Shared"));
  EXPECT_EQ(second.state.Saved, root->state.Saved);
  // The link and the folder, as the second window's own front end was told of them.
  EXPECT_EQ(published(second).Saved.size(), 2u);

  root->state.History = {visit("v1", "https://a.test/", Time::now())};
  ASSERT_TRUE(command("clear-history", "", "0"));
  EXPECT_THAT(second.state.History, IsEmpty());
}

TEST_F(LibraryCommands, HistoryIsDeletedByVisitOrByAge) {
  // Taken once so that all ages share one base. Each visit lies nearly a day or more from the
  // limits tried, so the time the test itself takes cannot change a result.
  const Time now = Time::now();
  struct Case {
    const char* days;
    std::vector<std::string> kept;
  };
  // The number is how many days to keep: "7" keeps the visits of 60 seconds and six days ago and
  // drops the one of eight days. Zero, a negative number, blank text, a word or a number too long
  // for 64 bits clears everything, while 99999999 can still be read and keeps all three.
  for (const Case& c : {
           Case{"7", {"today", "six days"}},
           Case{"1", {"today"}},
           Case{"30", {"today", "six days", "eight days"}},
           Case{"99999999", {"today", "six days", "eight days"}},
           Case{"0", {}},
           Case{"", {}},
           Case{"-3", {}},
           Case{"week", {}},
           Case{"99999999999999999999", {}},
       }) {
    SCOPED_TRACE(c.days);
    launch(withTabs({savedTab("https://a.test/")}));
    root->state.History = {visit("today", "https://1.test/", now.addSeconds(-60)),
                           visit("six days", "https://2.test/", now.addDays(-6)),
                           visit("eight days", "https://3.test/", now.addDays(-8))};
    ASSERT_TRUE(command("clear-history", "", c.days));
    std::vector<std::string> kept;
    for (const model::Visit& each : root->state.History) {
      kept.push_back(each.ID);
    }
    EXPECT_EQ(kept, c.kept);
    // Closes this case's controller before the next one launches with its own history.
    root.reset();
  }

  launch(withTabs({savedTab("https://a.test/")}));
  // Both visits have the same time, so only the ID can decide which one goes.
  root->state.History = {visit("one", "https://1.test/", now),
                         visit("two", "https://2.test/", now)};
  ASSERT_TRUE(command("delete-history", "one"));
  ASSERT_EQ(root->state.History.size(), 1u);
  EXPECT_EQ(root->state.History[0].ID, "two");
}

TEST_F(LibraryCommands, DownloadsOpenOnlyOnceFinished) {
  launch(withTabs({savedTab("https://a.test/")}));
  root->state.Downloads = {download("done", "completed"), download("busy", "downloading"),
                           download("broken", "interrupted")};

  ASSERT_TRUE(command("open-download", "done"));
  for (const char* unfinished : {"busy", "broken"}) {
    Result<std::string> refused = command("open-download", unfinished);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Wait for this download to finish");
  }
  EXPECT_TRUE(command("open-download", "gone"));
  // Showing a file in its folder does not need the download to be finished, unlike opening it.
  ASSERT_TRUE(command("show-download", "busy"));
  EXPECT_TRUE(command("show-download", "gone"));
  // The exact list also proves that the refused and the unknown downloads never reached the
  // desktop. select=0 opens the file itself and select=1 shows it in its folder.
  EXPECT_THAT(desktop->calls(), ElementsAre("openPath /downloads/done.zip select=0",
                                            "openPath /downloads/busy.zip select=1"));

  // What the desktop answers is the command's answer: a file no program opens is an error.
  desktop->openFailure = Error("The system could not open /downloads/done.zip: no program");
  for (const char* name : {"open-download", "show-download"}) {
    Result<std::string> failed = command(name, "done");
    ASSERT_FALSE(failed) << name;
    EXPECT_EQ(failed.error().message(),
              "The system could not open /downloads/done.zip: no program");
  }
}

TEST_F(LibraryCommands, CancellingAndClearingDownloads) {
  launch(withTabs({savedTab("https://a.test/")}));
  root->state.Downloads = {download("done", "completed"), download("busy", "downloading"),
                           download("broken", "interrupted")};
  Result<std::string> cancelled = command("cancel-download", "busy");
  ASSERT_FALSE(cancelled);  // the fake engine knows no download
  EXPECT_EQ(cancelled.error().message(), "download does not exist");
  EXPECT_THAT(hostOf(*root).callsOf("CancelDownload"), ElementsAre("CancelDownload busy"));
  // The controller looks the download up first, so an unknown ID is refused without asking the
  // host; the count below stays at one.
  Result<std::string> unknown = command("cancel-download", "gone");
  ASSERT_FALSE(unknown) << "a cancel that cancels nothing must say so";
  EXPECT_EQ(unknown.error().message(), "Download no longer exists");
  EXPECT_EQ(hostOf(*root).callsOf("CancelDownload").size(), 1u);

  // Clearing drops finished and interrupted entries but keeps the one still downloading.
  ASSERT_TRUE(command("clear-downloads"));
  ASSERT_EQ(root->state.Downloads.size(), 1u);
  EXPECT_EQ(root->state.Downloads[0].ID, "busy");
}

TEST_F(LibraryCommands, TheDefaultDownloadFolderReachesTheHostAndEveryWindow) {
  launch(withTabs({savedTab("https://a.test/")}));
  ASSERT_TRUE(command("new-window"));
  frontEndReady(shell.windows.size() - 1);
  // Written directly and different from the default, so both a refused and a successful reset can
  // be recognised.
  root->state.Settings.DownloadDirectory = "/elsewhere";
  const std::string defaultFolder = model::Defaults().DownloadDirectory;

  hostOf(*root).failures.emplace("SetDownloadDirectory",
                                 Error("download directory must be absolute"));
  Result<std::string> failed = command("default-download-directory");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "download directory must be absolute");
  // The setting may change only once the host has accepted the folder, or the two would disagree
  // after a failure.
  EXPECT_EQ(root->state.Settings.DownloadDirectory, "/elsewhere");

  hostOf(*root).failures.clear();
  ASSERT_TRUE(command("default-download-directory"));
  EXPECT_EQ(root->state.Settings.DownloadDirectory, defaultFolder);
  EXPECT_EQ(hostOf(*root).downloadDirectory, defaultFolder);
  // The other window needs the folder twice: in its settings, and in its own host, which is the
  // one that saves its files.
  EXPECT_EQ(window(1).state.Settings.DownloadDirectory, defaultFolder);
  EXPECT_EQ(hostOf(window(1)).downloadDirectory, defaultFolder);
}

}  // namespace
}  // namespace pembrel::testing
