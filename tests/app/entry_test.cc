/*
 * Checks the start of the program, from the environment and the program's own folder to the data
 * root, the instance ID, the window options and the site app manifest, and then the whole of
 * runBrowser. An Entry test sets whileRunning first, builds a platform() and calls runBrowser,
 * whose fake shell runs that function in place of the event loop. Inside it the test plays the
 * user and looks at windows and hosts. Once runBrowser has returned, it checks the files on disk
 * and the options the shell was made with.
 */
#include "app/entry.h"

#include <gmock/gmock.h>

#include "app/window_options.h"
#include "controller_fixture.h"

namespace pembrel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(DataRoot, FollowsTheEnvironment) {
  struct Case {
    const char* name;
    app::Environment environment;
    std::string expected;  // empty: no data root
  };
  // Each environment lists the data folder variable, the configuration home and the home folder,
  // and the first usable one wins. Only the first names the data root itself; the others get the
  // program's folder added. The result is normalised: /data/./a/../b becomes /data/b.
  const std::vector<Case> cases = {
      {"data folder variable", {"/data/pembrel/", "/config", "/home/u"}, "/data/pembrel"},
      {"empty variable is unset", {"", "/config", "/home/u"}, "/config/Pembrel"},
      {"configuration home", {"", "", "/home/u"}, "/home/u/.config/Pembrel"},
      {"relative configuration home is ignored",
       {"", "config", "/home/u"},
       "/home/u/.config/Pembrel"},
      {"cleaned", {"/data/./a/../b", "", ""}, "/data/b"},
      {"no home", {"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::filesystem::path> root = app::dataRoot(c.environment);
    if (c.expected.empty()) {
      ASSERT_FALSE(root);
      EXPECT_EQ(root.error().message(), "Pembrel could not find the user's configuration folder");
    } else {
      ASSERT_TRUE(root);
      // Paths compare part by part and a slash at the end counts as an empty last part, so this
      // also proves that /data/pembrel/ lost its slash.
      EXPECT_EQ(root.value(), c.expected);
    }
  }
}

TEST(DataRoot, ASeparateDataFolderOrSiteAppRunsAsAnInstanceOfItsOwn) {
  const app::Environment plain{"", "", "/home/u"};
  const app::Environment first{"/data/one", "", "/home/u"};
  const app::Environment second{"/data/two", "", "/home/u"};
  const app::Environment sameAsFirst{"/data/one/", "", "/home/u"};
  app::AppManifest mail;
  mail.ID = "0123456789abcdef01234567";

  EXPECT_EQ(app::instanceID(plain, "/home/u/.config/Pembrel", std::nullopt), "com.quorrel.Pembrel");
  const std::string one = app::instanceID(first, "/data/one", std::nullopt);
  EXPECT_THAT(one, MatchesRegex("com\\.quorrel\\.Pembrel\\.[0-9a-f]{64}"));
  EXPECT_NE(one, app::instanceID(second, "/data/two", std::nullopt));
  EXPECT_EQ(one, app::instanceID(sameAsFirst, "/data/one/", std::nullopt));
  // With no data folder variable set, the root /x adds no digits; the app's ID alone is appended.
  // A run with both gets both, digits first, as the site app test below expects.
  EXPECT_EQ(app::instanceID(plain, "/x", mail), "com.quorrel.Pembrel.0123456789abcdef01234567");
}

TEST(WindowOptions, AStoredSizeBelowTheMinimumOpensTheDefaultSize) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  // A size below the minimum is not raised to it: 599 by 399 gives the default 816 by 616, while
  // exactly 600 by 400 is kept.
  for (const Case& c :
       {Case{599, 399, 816, 616}, Case{600, 400, 600, 400}, Case{1280, 900, 1280, 900}}) {
    model::Settings settings = model::Defaults();
    settings.WindowWidth = c.width;
    settings.WindowHeight = c.height;
    const shell::WindowOptions options = app::browserWindowOptions(settings, "Pembrel");
    EXPECT_EQ(options.width, c.expectedWidth);
    EXPECT_EQ(options.height, c.expectedHeight);
    EXPECT_EQ(options.minWidth, 600);
    EXPECT_TRUE(options.frameless);
  }
}

// The whole process entry, with a fake shell whose run() plays the user's part.
class Entry : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  fakes::FakeHostModule hosts;
  std::filesystem::path dataDir = folder.path() / "data";
  // Copied into the shell when the entry makes it, so it has to be set before runBrowser is
  // called.
  std::function<void(fakes::FakeShell&)> whileRunning;
  shell::ApplicationOptions given;  // what the entry made the shell with
  bool shellMade = false;

  app::Platform platform(std::vector<std::string> arguments = {}) {
    app::Platform made;
    made.makeApplication = [this](shell::ApplicationOptions options, const std::filesystem::path&) {
      shellMade = true;
      // Kept before the options are moved into the shell, so a test can still read them, and call
      // the handler, after runBrowser has returned.
      given = options;
      auto shell = std::make_unique<fakes::FakeShell>(std::move(options));
      shell->onRun = whileRunning;
      return std::unique_ptr<shell::Application>(std::move(shell));
    };
    made.hosts = &hosts;
    // The data folder variable points into the temporary folder, and the configuration home is
    // left unset. The program's folder holds no manifest unless a test writes one, so the default
    // start is the plain browser.
    made.environment = app::Environment{dataDir.string(), "", folder.path()};
    made.executable = folder.path() / "bin" / "pembrel";
    made.arguments = std::move(arguments);
    return made;
  }

  // Writes what an earlier run saved into a store folder.
  static void saveEarlierRun(const std::filesystem::path& storeFolder,
                             const model::Session& session) {
    // ASSERT returns without a value, which is why this function is void; published(), which
    // returns a state, uses EXPECT instead.
    ASSERT_TRUE(makePrivateFolder(storeFolder));
    model::Store earlier(storeFolder);
    ASSERT_TRUE(earlier.Save("session", session));
  }

  static std::vector<std::string> urls(const model::State& state) {
    std::vector<std::string> result;
    for (const model::Tab& tab : state.Tabs) {
      result.push_back(tab.URL);
    }
    return result;
  }

  static model::State published(fakes::FakeWindow& window) {
    model::State state;
    // Decodes the last state the window was sent, so the tests see what the front end sees and not
    // the program's own copy.
    EXPECT_TRUE(model::decodeJson(window.lastState(), state).ok());
    return state;
  }
};

TEST_F(Entry, RestoresTheLastSessionWithItsWindowsAndOpensTheArguments) {
  model::Session session;
  session.Tabs = {savedTab("https://main.test/"), savedTab("https://background.test/")};
  session.ActiveID = session.Tabs[0].ID;
  session.Windows = {model::WindowSession{{savedTab("https://other.test/")}, "", 900, 700, false}};
  saveEarlierRun(dataDir / "Data", session);

  whileRunning = [&](fakes::FakeShell& shell) {
    EXPECT_THAT(hosts.cleanedProfiles, ElementsAre(dataDir / "Browser"));
    // The loop's first turn makes the first window, which opens the last session's others.
    shell.runPending();
    ASSERT_EQ(shell.windows.size(), 2u);
    shell.window(0).ready();
    shell.runPending();

    EXPECT_THAT(
        urls(published(shell.window(0))),
        ElementsAre("https://main.test/", "https://background.test/", "https://argument.test/"));
    EXPECT_EQ(hosts.host(0).dataDir, dataDir / "Browser");
    shell.window(1).ready();
    shell.runPending();
    EXPECT_THAT(urls(published(shell.window(1))), ElementsAre("https://other.test/"));
    EXPECT_EQ(shell.window(1).options.width, 900);
    // Only the active tab of each window and the opened address got a view.
    ASSERT_EQ(hosts.host(0).callsOf("AddTab").size(), 2u);
    EXPECT_THAT(hosts.host(0).callsOf("AddTab")[1], ::testing::HasSubstr("https://argument.test/"));
    EXPECT_EQ(hosts.host(1).callsOf("AddTab").size(), 1u);
  };
  app::Platform entry = platform({"--new-window", "https://argument.test/"});

  EXPECT_EQ(app::runBrowser(entry), 0);

  EXPECT_THAT(given.instanceID, MatchesRegex("com\\.quorrel\\.Pembrel\\.[0-9a-f]{64}"));
  EXPECT_EQ(given.webViewDataFolder, dataDir / "Data" / "Shell");
  EXPECT_EQ(given.name, "Pembrel");
  // The shutdown hook saved both windows.
  model::Store reader(dataDir / "Data");
  model::Session saved;
  ASSERT_TRUE(reader.Load("session", saved));
  // The first window's pages are in Tabs, the two restored ones and the opened address; Windows
  // lists only the others.
  ASSERT_EQ(saved.Tabs.size(), 3u);
  ASSERT_EQ(saved.Windows.size(), 1u);
  EXPECT_EQ(saved.Windows[0].Tabs.at(0).URL, "https://other.test/");
}

// The first window's pages start loading while its front end is still loading; the front end
// asks for the state once it is ready, and its ready starts nothing a second time.
TEST_F(Entry, TheFirstWindowOpensItsPagesBeforeItsFrontEndIsReady) {
  whileRunning = [&](fakes::FakeShell& shell) {
    shell.runPending();
    ASSERT_EQ(hosts.hosts.size(), 1u);
    // A copy of the calls made before ready. Comparing the whole list afterwards shows that no
    // page was added a second time.
    const std::vector<std::string> added = hosts.host(0).callsOf("AddTab");
    EXPECT_THAT(added, Contains(HasSubstr("https://argument.test/")));
    EXPECT_TRUE(shell.window(0).visible);

    shell.window(0).ready();
    shell.runPending();
    EXPECT_EQ(hosts.hosts.size(), 1u);
    EXPECT_EQ(hosts.host(0).callsOf("AddTab"), added);
    EXPECT_THAT(urls(published(shell.window(0))), ElementsAre("https://argument.test/"));
  };
  app::Platform entry = platform({"https://argument.test/"});
  EXPECT_EQ(app::runBrowser(entry), 0);
}

TEST_F(Entry, ASecondLaunchOpensItsAddressInTheRunningWindow) {
  whileRunning = [&](fakes::FakeShell& shell) {
    shell.runPending();  // the loop's first turn makes the first window
    shell.window(0).ready();
    shell.runPending();
    const int focused = shell.window(0).focuses;

    shell.secondLaunch({"https://second-launch.test/"});
    shell.runPending();

    EXPECT_EQ(urls(published(shell.window(0))).back(), "https://second-launch.test/");
    EXPECT_EQ(shell.window(0).focuses, focused + 1);
    EXPECT_GE(shell.window(0).restores, 1);
  };
  app::Platform entry = platform();
  EXPECT_EQ(app::runBrowser(entry), 0);
}

TEST_F(Entry, ASiteAppShowsItsSiteAlone) {
  const std::filesystem::path appFolder = folder.path() / "apps" / "Mail-012345";
  ASSERT_TRUE(makePrivateFolder(appFolder));
  ASSERT_TRUE(writePrivateFile(appFolder / "Mail.pembrel.json",
                               R"({"id": "0123456789abcdef01234567", "name": "Mail",
                                   "url": "mail.example.com", "separateProfile": true})"));
  model::Session session;
  // Another window in the saved session, which a site app must not open again: the test expects
  // one window holding only the site.
  session.Windows = {model::WindowSession{{savedTab("https://other.test/")}, "", 900, 700, false}};
  saveEarlierRun(appFolder / "Data", session);

  whileRunning = [&](fakes::FakeShell& shell) {
    shell.runPending();  // the loop's first turn makes the first window
    shell.window(0).ready();
    shell.runPending();
    EXPECT_EQ(shell.windows.size(), 1u);
    EXPECT_EQ(shell.window(0).title, "Mail");
    const model::State state = published(shell.window(0));
    EXPECT_THAT(urls(state), ElementsAre("https://mail.example.com"));
    EXPECT_EQ(state.ActiveID, state.Tabs[0].ID);
    EXPECT_TRUE(state.Packaged);
    EXPECT_FALSE(state.Settings.SidebarVisible);
    EXPECT_EQ(hosts.host(0).dataDir, appFolder / "Browser");
  };
  app::Platform entry = platform();
  entry.executable = appFolder / "Mail";

  EXPECT_EQ(app::runBrowser(entry), 0);

  EXPECT_THAT(given.instanceID,
              MatchesRegex("com\\.quorrel\\.Pembrel\\.[0-9a-f]{64}\\.0123456789abcdef01234567"));
  EXPECT_EQ(given.name, "Mail");
  EXPECT_TRUE(hosts.cleanedProfiles.empty());
  EXPECT_TRUE(hosts.privateExtensions.empty());
  EXPECT_TRUE(std::filesystem::exists(appFolder / "Data" / "settings.json"));
  // With a separate profile the app keeps its data beside the program, and the store folder named
  // by the environment is not even created.
  EXPECT_FALSE(std::filesystem::exists(dataDir / "Data"));
}

TEST_F(Entry, IconsOfVisitedSitesAreServedToTheFrontEnd) {
  whileRunning = [&](fakes::FakeShell& shell) {
    shell.runPending();  // the loop's first turn makes the first window
    shell.window(0).ready();
    shell.runPending();
    const model::State state = published(shell.window(0));
    browser::Event report;
    report.Type = "state";
    report.TabID = state.ActiveID;
    report.Favicon = "data:image/png;base64,aWNvbg==";
    hosts.host(0).send(report);
  };
  app::Platform entry = platform({"https://icon.test/page"});
  EXPECT_EQ(app::runBrowser(entry), 0);

  // The icon was written before the program ended; the route stands before the files.
  ASSERT_TRUE(given.handler);
  // The request names the site's root while the visited page was /page: icons are found by site,
  // not by page. The answer is the decoded image bytes.
  const std::optional<shell::AssetResponse> icon =
      given.handler(shell::AssetRequest{"GET", "/favicon?url=https%3A%2F%2Ficon.test%2F"});
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->body, "icon");
  EXPECT_TRUE(std::filesystem::exists(dataDir / "Data" / "Favicons"));
  EXPECT_FALSE(given.handler(shell::AssetRequest{"GET", "/favicon.ico"}));
}

TEST_F(Entry, AnUnusableSiteAppManifestEndsTheStart) {
  for (const char* manifest :
       {R"({"id": "0123", "name": "", "url": "https://a.test/"})",
        R"({"id": "0123", "name": "Mail", "url": "javascript:x"})", R"({"id": 5})", "not json"}) {
    SCOPED_TRACE(manifest);
    // The manifest is written where the default program path points. The four are unusable in
    // different ways: an empty name, an address that is no web page, an ID that is a number, and
    // text that is not JSON.
    ASSERT_TRUE(makePrivateFolder(folder.path() / "bin"));
    ASSERT_TRUE(writePrivateFile(folder.path() / "bin" / "pembrel.pembrel.json", manifest));
    app::Platform entry = platform();
    EXPECT_EQ(app::runBrowser(entry), 1);
    // The manifest is read before the shell is made, so a bad one ends the start with no window.
    EXPECT_FALSE(shellMade);
  }
}

TEST(SiteAppManifest, ReadsTheFourMembersBesideTheProgram) {
  TemporaryFolder folder;
  // A missing manifest is not an error: the load succeeds with an empty value.
  EXPECT_FALSE(app::loadManifest(folder.path() / "Mail.exe").value());
  ASSERT_TRUE(writePrivateFile(folder.path() / "Mail.pembrel.json",
                               R"({"id": "abc", "name": "Mail", "url": "https://mail.test",
                                   "separateProfile": false, "extra": 1})"));
  for (const char* executable : {"Mail.exe", "Mail"}) {
    // The manifest's name comes from the program's without its extension, so Mail.exe and Mail
    // both find Mail.pembrel.json. The unknown member extra does no harm, and Directory comes from
    // the path, not from the JSON.
    Result<std::optional<app::AppManifest>> loaded = app::loadManifest(folder.path() / executable);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded.value());
    EXPECT_EQ(loaded.value()->Name, "Mail");
    EXPECT_EQ(loaded.value()->URL, "https://mail.test");
    EXPECT_FALSE(loaded.value()->SeparateProfile);
    EXPECT_EQ(loaded.value()->Directory, folder.path());
  }
  EXPECT_EQ(app::loadManifest(folder.path() / "Other").value(), std::nullopt);
}

}  // namespace
}  // namespace pembrel::testing
