/*
 * Runs the functions that change a State or tidy its Settings on small hand-built values and
 * compares the results. Builders such as tab, entry, savedTree and validSettings give each test a
 * known start, the test calls a function of the model, and the outcome is compared field by field
 * or as a whole. Reorder and MoveSaved report refusal through their return value, and the refusal
 * tests check that the data stays as it was. RecordVisit takes the current time as an argument, so
 * the age limit can be tested to the second from the fixed kNoon.
 */
#include "model/operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace pembrel::model {
namespace {

// The given ID replaces whatever NewTab set, so tests can name tabs in their expected lists. The
// defaults give an unpinned regular tab with an address, and an empty url makes a blank one.
Tab tab(std::string id, std::string url = "https://example.com/", bool pinned = false,
        bool isPrivate = false) {
  Tab result = NewTab(std::move(url), isPrivate);
  result.ID = std::move(id);
  result.Pinned = pinned;
  return result;
}

std::vector<std::string> tabIDs(const State& state) {
  std::vector<std::string> ids;
  for (const Tab& t : state.Tabs) {
    ids.push_back(t.ID);
  }
  return ids;
}

// A fixed base instant. Tests reach other times with addSeconds and addDays from here, so expected
// values do not depend on when they run.
const Time kNoon(Time::Instant(std::chrono::seconds(1'700'000'000)), 3600);

// Positions count from zero. An empty ID is treated like an unknown one and gives -1, so the
// result must be checked before it is used to index Tabs.
TEST(Index, FindsTabsByID) {
  State state;
  state.Tabs = {tab("a"), tab("b")};
  EXPECT_EQ(Index(state, "a"), 0);
  EXPECT_EQ(Index(state, "b"), 1);
  EXPECT_EQ(Index(state, "c"), -1);
  EXPECT_EQ(Index(state, ""), -1);
}

// Of the four tabs only "live" reaches the session: the pinned, the private and the blank one are
// each left out for their own reason.
TEST(PersistentSession, KeepsRegularTabsWithAnAddressAsUnloadedCopies) {
  State state;
  Tab live = tab("live", "https://example.com/live");
  // These fields get distinctive values so that the whole-tab comparison below shows whether each
  // is carried over or cleared.
  live.Title = "Live";
  live.Favicon = "data:image/png;base64,AAAA";
  live.Volume = 0.4;
  live.Zoom = 1.5;
  live.Muted = true;
  live.Loading = true;
  live.Audible = true;
  live.CanGoBack = true;
  live.CanGoForward = true;
  live.Error = "The page could not be loaded";
  live.UnloadAt = "2024-01-01T10:00:00+01:00";
  state.Tabs = {tab("pinned", "https://pinned.example/", true), live,
                tab("private", "https://private.example/", false, true), tab("blank", "")};
  state.ActiveID = "live";

  const Session session = PersistentSession(state);
  ASSERT_EQ(session.Tabs.size(), 1u);
  // Title, favicon, volume, zoom and the muted flag survive. What described the running page is
  // reset, because the saved copy counts as unloaded: it is not loading or audible, has no back or
  // forward steps, no error and no pending unload time.
  Tab expected = live;
  expected.Loading = false;
  expected.Audible = false;
  expected.Unloaded = true;
  expected.CanGoBack = false;
  expected.CanGoForward = false;
  expected.Error.clear();
  expected.UnloadAt.clear();
  EXPECT_EQ(session.Tabs[0], expected);
  EXPECT_EQ(session.ActiveID, "live");
  EXPECT_TRUE(session.Windows.empty());
}

// The session's ActiveID may name a pinned tab although pinned tabs are missing from its Tabs, so
// a reader must not expect to find the ID in that list. A private, blank or vanished active tab
// gives an empty ID instead.
TEST(PersistentSession, ActiveTabOnlyWhenSavedOrPinned) {
  State state;
  state.Tabs = {tab("pinned", "https://pinned.example/", true), tab("regular"),
                tab("private", "https://private.example/", false, true), tab("blank", "")};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"regular", "regular"}, {"pinned", "pinned"}, {"private", ""}, {"blank", ""}, {"gone", ""},
  };
  for (const auto& [active, expected] : cases) {
    state.ActiveID = active;
    EXPECT_EQ(PersistentSession(state).ActiveID, expected) << active;
  }
}

// History is keyed by address: seven calls for two addresses leave two entries. After the loop b
// is in front, since it is recorded last in each round; the final visit to a then moves that
// address to the front with its new title and time.
TEST(RecordVisit, PutsTheLatestVisitFirstOncePerAddress) {
  State state;
  Tab page = tab("t", "https://a.example/");
  for (int visit = 1; visit <= 3; ++visit) {
    page.Title = "A" + std::to_string(visit);
    RecordVisit(state, kNoon.addSeconds(visit), page);
    RecordVisit(state, kNoon.addSeconds(visit), tab("o", "https://b.example/"));
  }
  page.Title = "A latest";
  RecordVisit(state, kNoon.addSeconds(10), page);

  ASSERT_EQ(state.History.size(), 2u);
  EXPECT_EQ(state.History[0].URL, "https://a.example/");
  EXPECT_EQ(state.History[0].Title, "A latest");
  EXPECT_EQ(state.History[0].VisitedAt, kNoon.addSeconds(10));
  // The ID is checked by its length and by differing from the other entry's, not by its value.
  EXPECT_EQ(state.History[0].ID.size(), 24u);
  EXPECT_EQ(state.History[1].URL, "https://b.example/");
  EXPECT_NE(state.History[0].ID, state.History[1].ID);
}

TEST(RecordVisit, IgnoresPrivateBlankAndFailedTabs) {
  Tab failed = tab("f");
  // This tab has an ordinary address and is neither private nor blank, so the error text alone
  // must be enough to keep it out of the history.
  failed.Error = "The connection was refused";
  const std::vector<Tab> ignored = {tab("p", "https://private.example/", false, true), tab("e", ""),
                                    tab("b", "about:blank"), failed};
  State state;
  // One existing visit lets the comparison catch an ignored call that drops or alters entries, as
  // well as one that adds them.
  state.History = {Visit{"v", "https://kept.example/", "Kept", kNoon}};
  const std::vector<Visit> before = state.History;
  for (const Tab& t : ignored) {
    RecordVisit(state, kNoon.addSeconds(1), t);
    EXPECT_EQ(state.History, before) << t.ID;
  }
}

// Builds a history with the newest visits first, the order RecordVisit keeps. Every entry has its
// own address, so none of them merge and the counts stay exact.
State stateWithHistory(int recent, int old, const Time& now) {
  State state;
  for (int i = 0; i < recent; ++i) {
    state.History.push_back(
        Visit{"r" + std::to_string(i), "https://r" + std::to_string(i) + ".example/", "", now});
  }
  for (int i = 0; i < old; ++i) {
    // 61 days is one day past the limit, so these visits may be trimmed once the list is long
    // enough.
    state.History.push_back(Visit{"o" + std::to_string(i),
                                  "https://o" + std::to_string(i) + ".example/", "",
                                  now.addDays(-61)});
  }
  return state;
}

// A visit goes only when both conditions hold: it is older than sixty days, and the list, counted
// after the new visit is added, exceeds a thousand. With 1500 recent and 5 old visits the list
// reaches 1506, the 5 old ones go and 1501 remain.
TEST(RecordVisit, TrimsVisitsOlderThanSixtyDaysOnlyPastAThousand) {
  struct Case {
    int recent;
    int old;
    size_t expected;
  };
  // Counts before the new visit, which adds one.
  const std::vector<Case> cases = {
      {990, 10, 991},   // 1001 visits, 10 old: the old ones go
      {1000, 0, 1001},  // 1001 recent visits: nothing goes
      {989, 10, 1000},  // exactly 1000: nothing goes, old ones included
      {1500, 5, 1501},  // no fixed upper bound for recent visits
  };
  for (const Case& c : cases) {
    State state = stateWithHistory(c.recent, c.old, kNoon);
    // The new address occurs nowhere in the generated history, so this call adds exactly one entry
    // rather than moving an existing one.
    RecordVisit(state, kNoon, tab("t", "https://new.example/"));
    EXPECT_EQ(state.History.size(), c.expected) << c.recent << " recent, " << c.old << " old";
    EXPECT_EQ(state.History.front().URL, "https://new.example/");
  }
}

// The age limit is inclusive. Adding a visit to 1000 gives 1001, which starts the trim; the visit
// aged exactly sixty days stays and the one a second older goes, leaving 1000.
TEST(RecordVisit, KeepsVisitsFromExactlySixtyDaysAgo) {
  State state = stateWithHistory(1000, 0, kNoon);
  state.History.back().VisitedAt = kNoon.addDays(-60);
  state.History[500].VisitedAt = kNoon.addDays(-60).addSeconds(-1);
  RecordVisit(state, kNoon, tab("t", "https://new.example/"));
  ASSERT_EQ(state.History.size(), 1000u);
  EXPECT_EQ(state.History.back().VisitedAt, kNoon.addDays(-60));
  // The new visit at the front shifts the others back by one, so r499 sits at 500. The removal of
  // r500 closes the gap, and r501 is at 501 again.
  EXPECT_EQ(state.History[500].ID, "r499");
  EXPECT_EQ(state.History[501].ID, "r501");  // r500 went; the rest keep their order
}

TEST(Reorder, AppliesAValidOrderWithPinnedTabsFirst) {
  State state;
  state.Tabs = {tab("p1", "https://p1/", true), tab("p2", "https://p2/", true), tab("a"), tab("b"),
                tab("c")};
  // The requested order is applied within each group, not across them. The pinned tabs come out of
  // the list as p2, p1 and the others as c, a, b, even though c was asked for first.
  ASSERT_TRUE(Reorder(state, {"c", "p2", "a", "b", "p1"}));
  EXPECT_EQ(tabIDs(state), (std::vector<std::string>{"p2", "p1", "c", "a", "b"}));
}

// A correct length is not enough: "a", "b", "b" and "a", "b", "x" both have three IDs but leave
// out "c". A refused list must leave the tabs as they were, which the comparison with the earlier
// copy checks.
TEST(Reorder, RefusesListsThatAreNotAPermutation) {
  const std::vector<std::vector<std::string>> invalid = {
      {"a", "b"},            // missing
      {"a", "b", "b"},       // duplicate
      {"a", "b", "c", "d"},  // one too many
      {"a", "b", "x"},       // unknown
      {},
  };
  for (const auto& ids : invalid) {
    State state;
    state.Tabs = {tab("a"), tab("b"), tab("c")};
    const State before = state;
    EXPECT_FALSE(Reorder(state, ids));
    EXPECT_EQ(state, before);
  }
}

// An empty parent puts the entry at the top level. Folders get an empty address and links a fixed
// one, as only links point to a page.
SavedLink entry(std::string id, std::string parent, bool folder) {
  return SavedLink{std::move(id), std::move(parent), "", folder ? "" : "https://x.example/",
                   folder};
}

// root
//   child
//     grandchild
//       link
// other
// loose (a link)
State savedTree() {
  State state;
  // The entries form a flat list, and the tree exists only through the parent IDs. Tests rely on
  // both the links between entries and their positions here.
  state.Saved = {entry("root", "", true),
                 entry("child", "root", true),
                 entry("grandchild", "child", true),
                 entry("link", "grandchild", false),
                 entry("other", "", true),
                 entry("loose", "", false)};
  return state;
}

// A move changes the ParentID of one entry and nothing else: its place in the list stays the same
// and its descendants are not touched. Moving "root" into "other" therefore carries "child",
// "grandchild" and "link" along, since they still point to their own parents.
TEST(MoveSaved, MovesIntoFoldersAndToTheTopLevel) {
  const std::vector<std::tuple<std::string, std::string>> moves = {
      {"link", ""},           {"link", "other"},  {"root", "other"},
      {"grandchild", "root"}, {"loose", "child"},
  };
  for (const auto& [moved, folder] : moves) {
    State state = savedTree();
    ASSERT_TRUE(MoveSaved(state, moved, folder)) << moved << " -> " << folder;
    State expected = savedTree();
    for (SavedLink& link : expected.Saved) {
      if (link.ID == moved) {
        link.ParentID = folder;
      }
    }
    EXPECT_EQ(state.Saved, expected.Saved);
  }
}

// The parents of the destination decide whether a move closes a loop. For "root" into "grandchild"
// the chain is grandchild, child, root, which meets the moved entry, so accepting it would cut the
// whole branch off from the top level.
TEST(MoveSaved, RefusesMovesThatWouldBreakTheTree) {
  const std::vector<std::tuple<std::string, std::string>> moves = {
      {"root", "root"},         // into itself
      {"root", "grandchild"},   // into its own grandchild
      {"child", "child"},       // equal IDs
      {"child", "grandchild"},  // into its child
      {"loose", "link"},        // into a link
      {"other", "loose"},       // into a link
      {"missing", "other"},     // no such entry
      {"loose", "missing"},     // no such folder
  };
  for (const auto& [moved, folder] : moves) {
    State state = savedTree();
    EXPECT_FALSE(MoveSaved(state, moved, folder)) << moved << " -> " << folder;
    EXPECT_EQ(state.Saved, savedTree().Saved);
  }
}

// Here "a" and "b" are each other's parent and the moved link is not among them. A walk that
// stopped only at the moved entry or the top level would go round forever, so the loop itself has
// to be detected and the move refused.
TEST(MoveSaved, RefusesMovesIntoAnExistingCycle) {
  State state;
  state.Saved = {entry("a", "b", true), entry("b", "a", true), entry("link", "", false)};
  EXPECT_FALSE(MoveSaved(state, "link", "a"));
  EXPECT_EQ(state.Saved[2].ParentID, "");
}

// "deleted" names no entry, so the chain above "orphan" ends there as it would at the top level,
// and the move is allowed.
TEST(MoveSaved, AParentThatNamesNoEntryEndsTheWalk) {
  State state;
  state.Saved = {entry("orphan", "deleted", true), entry("link", "", false)};
  EXPECT_TRUE(MoveSaved(state, "link", "orphan"));
  EXPECT_EQ(state.Saved[1].ParentID, "orphan");
}

// When an ID occurs twice, only its last entry is moved and the first keeps its parent. The same
// choice applies to the destination.
TEST(MoveSaved, TheLastEntryOfADuplicatedIDCounts) {
  State state;
  state.Saved = {entry("dup", "", false), entry("folder", "", true), entry("dup", "", false)};
  ASSERT_TRUE(MoveSaved(state, "dup", "folder"));
  EXPECT_EQ(state.Saved[0].ParentID, "");
  EXPECT_EQ(state.Saved[2].ParentID, "folder");

  // The folder named by a duplicated ID is its last entry, here a link.
  state.Saved = {entry("target", "", true), entry("link", "", false), entry("target", "", false)};
  EXPECT_FALSE(MoveSaved(state, "link", "target"));
}

// Differs from Defaults only in the download folder, which is set to a fixed absolute path so that
// tests know its value.
Settings validSettings() {
  Settings settings = Defaults();
  settings.DownloadDirectory = "/home/me/Downloads";
  return settings;
}

TEST(NormalizeSettings, KeepsValidSettings) {
  Settings settings = validSettings();
  settings.SearchEngine = "custom";
  settings.CustomSearchURL = "https://search.example/?q=%s";
  settings.TabLayout = "top";
  settings.Theme = "dark";
  // This width and the two window sizes below lie on the edges of their accepted ranges and must
  // pass unchanged. One step beyond, at 16385 or 399, the value is replaced.
  settings.SidebarWidth = 205;
  settings.WindowWidth = 16384;
  settings.WindowHeight = 400;
  settings.Camera = "allow";
  settings.Microphone = "deny";
  settings.AlwaysOnTop = true;
  settings.TransparentBorder = true;
  EXPECT_EQ(NormalizeSettings(settings), settings);
  EXPECT_EQ(NormalizeSettings(Defaults()), Defaults());
}

// Each case changes valid settings, and the expected value starts from the same valid settings. An
// empty expect function therefore means that the changed field falls back to its default.
TEST(NormalizeSettings, BringsFieldsBackIntoRange) {
  const Settings defaults = Defaults();
  struct Case {
    std::string name;
    // Plain function pointers, so the lambdas in the table must not capture anything or they will
    // not convert.
    void (*change)(Settings&);
    void (*expect)(Settings&);
  };
  // Bad sizes are not all handled alike. A sidebar width that is positive but out of range is
  // clamped, 50 to 205 and 1000 to 400, while zero or a negative width gives the default. Window
  // sizes are never clamped: 599 returns to the default width, not to 600.
  const std::vector<Case> cases = {
      {"unknown engine", [](Settings& s) { s.SearchEngine = "altavista"; },
       [](Settings& s) { s.SearchEngine = "google"; }},
      {"engine in capitals", [](Settings& s) { s.SearchEngine = "Bing"; },
       [](Settings& s) { s.SearchEngine = "google"; }},
      {"other engine kept with custom URL dropped",
       [](Settings& s) {
         s.SearchEngine = "kagi";
         // The address matters only with the "custom" engine, so it is dropped here although the
         // engine is kept.
         s.CustomSearchURL = "https://%s.example/";
       },
       [](Settings& s) { s.SearchEngine = "kagi"; }},
      {"custom without URL", [](Settings& s) { s.SearchEngine = "custom"; },
       [](Settings& s) { s.SearchEngine = "google"; }},
      {"custom with invalid URL",
       [](Settings& s) {
         s.SearchEngine = "custom";
         s.CustomSearchURL = "ftp://example.com/%s";
       },
       [](Settings& s) { s.SearchEngine = "google"; }},
      {"custom URL trimmed",
       [](Settings& s) {
         s.SearchEngine = "custom";
         // The leading blanks include a no-break space, so trimming has to handle more than ASCII
         // whitespace.
         s.CustomSearchURL = " \u00A0https://search.example/?q=%s\n";
       },
       [](Settings& s) {
         s.SearchEngine = "custom";
         s.CustomSearchURL = "https://search.example/?q=%s";
       }},
      {"layout", [](Settings& s) { s.TabLayout = "bottom"; }, [](Settings&) {}},
      {"theme", [](Settings& s) { s.Theme = "Dark"; }, [](Settings&) {}},
      {"sidebar 0", [](Settings& s) { s.SidebarWidth = 0; }, [](Settings&) {}},
      {"sidebar negative", [](Settings& s) { s.SidebarWidth = -5; }, [](Settings&) {}},
      {"sidebar 50", [](Settings& s) { s.SidebarWidth = 50; },
       [](Settings& s) { s.SidebarWidth = 205; }},
      {"sidebar 1000", [](Settings& s) { s.SidebarWidth = 1000; },
       [](Settings& s) { s.SidebarWidth = 400; }},
      {"width 599", [](Settings& s) { s.WindowWidth = 599; }, [](Settings&) {}},
      {"width 16385", [](Settings& s) { s.WindowWidth = 16385; }, [](Settings&) {}},
      {"height 399", [](Settings& s) { s.WindowHeight = 399; }, [](Settings&) {}},
      {"height 20000", [](Settings& s) { s.WindowHeight = 20000; }, [](Settings&) {}},
      {"camera", [](Settings& s) { s.Camera = "Allow"; }, [](Settings& s) { s.Camera = "ask"; }},
      {"microphone", [](Settings& s) { s.Microphone = ""; },
       [](Settings& s) { s.Microphone = "ask"; }},
      {"location", [](Settings& s) { s.Location = "always"; },
       [](Settings& s) { s.Location = "ask"; }},
      {"download folder cleaned",
       [](Settings& s) { s.DownloadDirectory = "/home//me/./old/../Downloads/"; },
       [](Settings& s) { s.DownloadDirectory = "/home/me/Downloads"; }},
  };
  for (const Case& c : cases) {
    Settings settings = validSettings();
    c.change(settings);
    Settings expected = validSettings();
    c.expect(expected);
    EXPECT_EQ(NormalizeSettings(settings), expected) << c.name;
  }
}

// The result is compared with Defaults and not with validSettings, because the invalid folder is
// replaced, not restored. "~/Downloads" is among the relative ones: the tilde is not expanded.
TEST(NormalizeSettings, RelativeDownloadFolderBecomesTheDefault) {
  for (const std::string folder : {"", "Downloads", "./x", "~/Downloads"}) {
    Settings settings = validSettings();
    settings.DownloadDirectory = folder;
    EXPECT_EQ(NormalizeSettings(settings).DownloadDirectory, Defaults().DownloadDirectory)
        << folder;
  }
}

// The style is an argument, so both forms can be tested on any platform. ".." never climbs above
// the root, and for a network path the root is server plus share: in the case with two "..", the
// first removes "a", the second has nothing left to remove, and "b" follows the share.
TEST(CleanAbsolutePath, PosixAndWindowsForms) {
  struct Case {
    std::string input;
    PathStyle style;
    // Empty when the input is not absolute. On Windows that includes "C:Downloads", relative to
    // the current folder of its drive, and "\Downloads", which lacks a drive. A network path needs
    // both server and share.
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/", PathStyle::Posix, "/"},
      {"/a/b/../../..", PathStyle::Posix, "/"},
      {"//a///b/./c/", PathStyle::Posix, "/a/b/c"},
      {"/a\\b", PathStyle::Posix, "/a\\b"},
      {"a/b", PathStyle::Posix, std::nullopt},
      {"", PathStyle::Posix, std::nullopt},
      {"C:\\Users\\Me\\Downloads", PathStyle::Windows, "C:\\Users\\Me\\Downloads"},
      {"C:/Users//Me/./x/../Downloads/", PathStyle::Windows, "C:\\Users\\Me\\Downloads"},
      {"C:\\..\\..", PathStyle::Windows, "C:\\"},
      {"\\\\server\\share\\a\\..\\..\\b", PathStyle::Windows, "\\\\server\\share\\b"},
      {"//server/share/dl", PathStyle::Windows, "\\\\server\\share\\dl"},
      {"\\\\server", PathStyle::Windows, std::nullopt},
      {"\\\\\\share", PathStyle::Windows, std::nullopt},
      {"C:Downloads", PathStyle::Windows, std::nullopt},
      {"\\Downloads", PathStyle::Windows, std::nullopt},
      {"Downloads", PathStyle::Windows, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanAbsolutePath(c.input, c.style), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace pembrel::model
