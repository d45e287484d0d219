// Site apps: the "Make an App" window, the rules for an app's name and address, the files of a
// new app and its launcher, and "default-browser".

#include "app/site_apps.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "app/favicons.h"
#include "controller_fixture.h"
#include "model/address.h"

namespace pembrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

// The literal is split after the escape because a hex escape takes in as many hex digits as follow
// it: written in one piece, the E of ELF would become part of the number.
constexpr std::string_view kProgramBytes =
    "\x7f"
    "ELF pretend program\n";

// The mask keeps the set-ID and sticky bits along with the usual nine, so comparing for equality
// also proves that group and others have no access at all.
std::filesystem::perms modeOf(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Runs every test against a launched browser whose desktop points into the test's temporary
// folder. The program is a small fake file, so a copy can be compared byte for byte, and the
// folder for apps is named but not created here.
class SiteApps : public Controller {
 protected:
  SiteApps() {
    desktop->program = folder.path() / "bin" / "pembrel";
    desktop->apps = folder.path() / "share" / "Pembrel" / "Apps";
    // These are EXPECT checks because the ASSERT macros contain a return statement, which a
    // constructor cannot use.
    EXPECT_TRUE(makePrivateFolder(desktop->program.parent_path()));
    EXPECT_TRUE(writePrivateFile(desktop->program, kProgramBytes));
    launch(withTabs({savedTab("https://a.test/")}));
  }

  // Builds the JSON that the "make-app" command takes. The "id" sent here must not be used: a
  // folder suffix taken from it would be "ignore", which the hexadecimal pattern in the first test
  // would reject.
  static std::string request(const std::string& name, const std::string& url,
                             bool shortcut = true) {
    Json json = {{"id", "ignored"},
                 {"name", name},
                 {"url", url},
                 {"separateProfile", true},
                 {"desktopShortcut", shortcut}};
    return dumpJson(json);
  }

  std::vector<std::filesystem::path> appFolders() const {
    std::vector<std::filesystem::path> found;
    // With an error code, a folder that does not exist gives an empty listing instead of an
    // exception. Tests that expect no app at all rely on this.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(desktop->apps, ignored)) {
      found.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting gives the indexes used by the tests a fixed
    // meaning.
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST(AppNames, OnlyNamesThatAreFileNamesEverywhereAreTaken) {
  const struct {
    std::string name;
    // True means that the name is accepted, not that it is already in use.
    bool taken;
  } cases[] = {
      {"Mail", true},    {"Mein Büro 2", true}, {"Mail.", false},     {"a/b", false},
      {"Q?", false},     {"", false},           {"a<b", false},       {"a>b", false},
      {"a:b", false},    {"a\"b", false},       {"a\\b", false},      {"a|b", false},
      {"a*b", false},    {"..", false},         {"tab\tname", false}, {"line\nExec=x", false},
      {".hidden", true}, {"CON", false},        {"nul.txt", false},   {"Lpt9", false},
      {"AUX .x", false}, {"Mail ", false},      {"Console", true},    {"COM0", true},
  };
  // Device names are refused in either case and with an extension, as "nul.txt" and "AUX .x" show,
  // but only as the whole part before the dot: "Console" passes, and so does "COM0", although
  // "Lpt9" does not. A trailing dot or space is refused, a leading dot is not. The line break case
  // matters because such a name could otherwise add a line of its own to a launcher file.
  for (const auto& [name, taken] : cases) {
    SCOPED_TRACE(name);
    const Status checked = app::checkAppName(name);
    EXPECT_EQ(static_cast<bool>(checked), taken);
    if (!checked) {
      EXPECT_EQ(checked.error().message(), "Enter an app name without Windows filename characters");
    }
  }
}

TEST_F(SiteApps, MakesTheCopyTheManifestAndTheLauncher) {
  // The icon has to be stored before the command runs, since the launcher call checked at the end
  // is expected to carry it.
  ASSERT_TRUE(makePrivateFolder(root->faviconDir = folder.path() / "Favicons"));
  app::saveFavicon(root->faviconDir, "https://mail.test/inbox", "data:image/png;base64,aWNvbg==");

  Result<std::string> made = command("make-app", "", request("  Mail  ", "mail.test/inbox"));
  ASSERT_TRUE(made) << made.error().message();

  ASSERT_THAT(appFolders(), SizeIs(1));
  const std::filesystem::path appFolder = appFolders()[0];
  EXPECT_EQ(made.value(), appFolder.string());
  EXPECT_THAT(appFolder.filename().string(), MatchesRegex("Mail-[0-9a-f]{6}"));
  EXPECT_EQ(modeOf(appFolder), std::filesystem::perms::owner_all);

  const std::filesystem::path copy = appFolder / "Mail";
  EXPECT_EQ(readFile(copy).value(), kProgramBytes);
  EXPECT_EQ(modeOf(copy), std::filesystem::perms::owner_all);

  // The copy finds its manifest, which says what was asked for, in the written form.
  Result<std::optional<app::AppManifest>> manifest = app::loadManifest(copy);
  // There are two layers to check, because loading can succeed and still yield no manifest.
  ASSERT_TRUE(manifest && manifest.value());
  const app::AppManifest& loaded = *manifest.value();
  // The folder is named after the app and the first six digits of its ID. Skipping the five
  // characters of "Mail-" leaves those digits.
  EXPECT_EQ(loaded.ID.substr(0, 6), appFolder.filename().string().substr(5));
  EXPECT_EQ(loaded.Name, "Mail");
  EXPECT_EQ(loaded.URL, "https://mail.test/inbox");
  EXPECT_TRUE(loaded.SeparateProfile);
  // The text is compared exactly, so key order, the two-space indent and the missing final line
  // break are all fixed. The "desktopShortcut" choice belongs to the request and is not stored.
  EXPECT_EQ(readFile(appFolder / "Mail.pembrel.json").value(),
            "{\n  \"id\": \"" + loaded.ID +
                "\",\n  \"name\": \"Mail\",\n  \"url\": \"https://mail.test/inbox\",\n"
                "  \"separateProfile\": true\n}");
  EXPECT_EQ(modeOf(appFolder / "Mail.pembrel.json"),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The launcher carries the site's icon; the new app is shown in the file manager.
  EXPECT_THAT(desktop->calls(), ElementsAre("createDesktopShortcut Mail " + loaded.ID + " " +
                                                copy.string() + " icon=icon",
                                            "openPath " + copy.string() + " select=1"));
}

// Two identical requests must give two folders, which works because the folder name carries part
// of each app's own ID and not just the shared name.
TEST_F(SiteApps, AppsOfOneNameLiveApartAndNeedNoLauncher) {
  ASSERT_TRUE(command("make-app", "", request("Mail", "https://mail.test/", false)));
  ASSERT_TRUE(command("make-app", "", request("Mail", "https://mail.test/", false)));
  ASSERT_THAT(appFolders(), SizeIs(2));
  EXPECT_NE(appFolders()[0], appFolders()[1]);
  for (const std::string& call : desktop->calls()) {
    EXPECT_THAT(call, HasSubstr("openPath ")) << "no launcher was asked for";
  }
}

TEST_F(SiteApps, RefusesWhatIsNotAWebSiteAndMakesNothing) {
  // The expected text is taken from the resolver itself, so the test requires the command to pass
  // that message on unchanged without fixing its wording here.
  const Result<std::string> unresolvable =
      model::ResolveAddress("javascript:alert(1)", root->state.Settings);
  ASSERT_FALSE(unresolvable);
  const struct {
    std::string name;
    std::string url;
    std::string message;
  } cases[] = {
      {"Mail.", "https://mail.test/", "Enter an app name without Windows filename characters"},
      {"   ", "https://mail.test/", "Enter an app name without Windows filename characters"},
      {"Files", "file:///etc/passwd", "An app needs an HTTP or HTTPS website"},
      {"Blank", "about:blank", "An app needs an HTTP or HTTPS website"},
      {"Script", "javascript:alert(1)", unresolvable.error().message()},
  };
  // The name of three spaces gets the same message as a malformed one. The file and about
  // addresses get the message about websites, while the script address gets the resolver's own.
  for (const auto& [name, url, message] : cases) {
    SCOPED_TRACE(name + " " + url);
    Result<std::string> refused = command("make-app", "", request(name, url));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), message);
  }
  for (const char* broken : {"", "[]", R"({"name": 5})"}) {
    EXPECT_FALSE(command("make-app", "", broken)) << broken;
  }
  // Checked after all refusals together: a refused request must leave no folder behind and must
  // not have reached the desktop.
  EXPECT_THAT(appFolders(), SizeIs(0));
  EXPECT_THAT(desktop->calls(), SizeIs(0));
}

TEST_F(SiteApps, AnAppWithoutALauncherIsStillMadeAndShown) {
  desktop->shortcutFailure = Error("The desktop folder is read-only");
  Result<std::string> made = command("make-app", "", request("Mail", "https://mail.test/"));
  // The command fails although the app exists, so a caller must not read this error as "nothing
  // was made".
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(),
            "The app is ready, but Pembrel could not put its shortcut on the desktop: The "
            "desktop folder is read-only");
  // The wrapped message is for the user; the desktop's original error stays available as the
  // cause.
  EXPECT_EQ(*made.error().cause(), *desktop->shortcutFailure);
  ASSERT_THAT(appFolders(), SizeIs(1));
  EXPECT_TRUE(std::filesystem::exists(appFolders()[0] / "Mail.pembrel.json"));
  // The last call is still the one that shows the app, so a failed launcher does not end the work
  // early.
  EXPECT_THAT(desktop->calls().back(), HasSubstr(" select=1"));
}

// Calls the file-writing step directly with a fixed ID, which makes the target folder known in
// advance: "abcdef0123..." gives "Mail-abcdef". Through the command the suffix could not be
// predicted.
TEST(SiteAppFiles, AnAppFolderThatHoldsTheProgramIsNotOverwritten) {
  TemporaryFolder folder;
  const std::filesystem::path program = folder.path() / "pembrel";
  ASSERT_TRUE(writePrivateFile(program, kProgramBytes));
  app::AppManifest manifest{"abcdef0123456789abcdef01", "Mail", "https://mail.test/", false, {}};
  const std::filesystem::path taken = folder.path() / "Apps" / "Mail-abcdef";
  ASSERT_TRUE(makePrivateFolder(taken));
  ASSERT_TRUE(writePrivateFile(taken / "Mail", "someone else's"));

  Result<std::filesystem::path> made = app::writeSiteApp(manifest, folder.path() / "Apps", program);
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error().message(), HasSubstr("Mail"));
  EXPECT_EQ(readFile(taken / "Mail").value(), "someone else's");
  // The manifest must be missing too; otherwise the existing program would find it beside itself
  // and be taken for this app.
  EXPECT_FALSE(std::filesystem::exists(taken / "Mail.pembrel.json"));
}

TEST(SiteAppFiles, ADamagedManifestStopsTheApp) {
  TemporaryFolder folder;
  // The four texts are cut-off JSON, a list instead of an object, a name of the wrong type and an
  // empty name. All must give an error, not an empty result.
  for (const char* damaged : {"{\"id\": \"abc\", \"name\": ", "[1]", R"({"id": "abc", "name": 7})",
                              R"({"id": "abc", "name": ""})"}) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(writePrivateFile(folder.path() / "Mail.pembrel.json", damaged));
    // The argument is the path of the program, which is never created here; the manifest is looked
    // for beside it under the same name.
    Result<std::optional<app::AppManifest>> loaded = app::loadManifest(folder.path() / "Mail");
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().message(), ::testing::StartsWith("Invalid Pembrel app manifest"));
  }
}

TEST_F(SiteApps, TheMakeAnAppWindowOpensOnceAndComesBack) {
  root->state.Settings.AlwaysOnTop = true;
  const size_t before = shell.windows.size();
  // The keys are in unusual case on purpose and must still be matched. The values need escaping in
  // the window's address: "Mail & more" becomes "Mail+%26+more".
  ASSERT_TRUE(command("make-app-window", "",
                      R"({"NAME": "Mail & more", "Url": "https://mail.test/?a=1"})"));
  ASSERT_EQ(shell.windows.size(), before + 1);
  fakes::FakeWindow& made = *shell.windows.back();
  EXPECT_THAT(made.options.name, MatchesRegex("Pembrel-make-app-[0-9a-f]{24}"));
  EXPECT_EQ(made.options.title, "Make an App");
  EXPECT_EQ(made.options.width, 430);
  EXPECT_EQ(made.options.height, 548);
  EXPECT_FALSE(made.options.resizable);
  EXPECT_TRUE(made.options.frameless);
  EXPECT_TRUE(made.options.alwaysOnTop);
  EXPECT_FALSE(made.options.contextMenu);
  EXPECT_EQ(made.options.background.red, 245);
  EXPECT_EQ(made.options.background.blue, 246);
  EXPECT_EQ(made.options.url,
            "/?name=Mail+%26+more&url=https%3A%2F%2Fmail.test%2F%3Fa%3D1&window=make-app");

  // Asked again, the same window shows the new details in front.
  root->state.Settings.AlwaysOnTop = false;
  ASSERT_TRUE(command("make-app-window", "", R"({"name": "News", "url": ""})"));
  EXPECT_EQ(shell.windows.size(), before + 1);
  // The options hold what the window was created with, so the new details are read from its
  // current address. An empty address is still sent, as "url=".
  EXPECT_EQ(made.url, "/?name=News&url=&window=make-app");
  EXPECT_FALSE(made.alwaysOnTop);
  EXPECT_GE(made.focuses, 1);

  // Once closed, the next request opens a new one.
  made.close();
  // Lets work queued by the close run first, so that the next request does not find the closed
  // window.
  shell.runPending();
  // Leaving out "url" is accepted, unlike a name of the wrong type below.
  ASSERT_TRUE(command("make-app-window", "", R"({"name": "News"})"));
  EXPECT_EQ(shell.windows.size(), before + 2);

  for (const char* invalid : {"", "not json", "[]", R"({"name": 5})"}) {
    Result<std::string> refused = command("make-app-window", "", invalid);
    ASSERT_FALSE(refused) << invalid;
    EXPECT_EQ(refused.error().message(), "Invalid app details");
  }
}

TEST_F(SiteApps, MakeDefaultAsksTheDesktopAndPassesOnItsAnswer) {
  // The second request must reach the desktop as well: an earlier success is not remembered.
  ASSERT_TRUE(command("default-browser"));
  ASSERT_TRUE(command("default-browser"));
  EXPECT_THAT(desktop->calls(), ElementsAre("registerDefaultBrowser", "registerDefaultBrowser"));
  // This message arrives without an added prefix, whereas a launcher failure is wrapped in one.
  desktop->registerFailure = Error("Pembrel could not become the default browser: no desktop");
  Result<std::string> failed = command("default-browser");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Pembrel could not become the default browser: no desktop");
}

}  // namespace
}  // namespace pembrel::testing
