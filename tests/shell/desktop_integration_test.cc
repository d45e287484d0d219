// The freedesktop layer against a desktop of the test's own making: its folders, default
// programs and xdg-settings in a temporary folder, and a file manager on a private D-Bus
// session bus that the test starts and ends.

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/glib_handles.h"
#include "shell/gtk/desktop_entry.h"
#include "shell/gtk/freedesktop_integration.h"
#include "shell/gtk/ui_locale.h"
#include "shell/gtk/xdg_folders.h"

// POSIX leaves this declaration to the program. startBus passes it to posix_spawnp, so the bus
// daemon inherits the variables that SetUp has set by then.
extern char** environ;

namespace pembrel::shell::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// These bytes only have to come back unchanged from the icon files; nothing in the tests decodes
// them as an image.
constexpr std::string_view kLogo = "\x89PNG pretend logo";

// A file that cannot be read counts as empty text, so a missing file shows up as a failed
// expectation on its contents.
std::string contents(const fs::path& file) {
  Result<std::string> text = readFile(file);
  return text ? text.value() : std::string();
}

// Creates the missing parent folders and replaces what the file held. The temporary stream is
// closed at the end of its statement, before the mode is set, so a script is complete on disk by
// the time it may be run. The mode is set outright, whatever the umask: 0600 by default, 0700 for
// the scripts.
void writeText(const fs::path& file, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, mode);
}

// A missing file gives no lines rather than an error, which lets openedWith poll the log before
// the program has written it.
std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> result;
  std::ifstream stream(file);
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

// Runs the main context until `done` or a generous deadline: answers whether it got there.
bool pumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Polls instead of blocking for an event, because `done` often depends on something that wakes
    // no source in this context, such as a log line written by another process.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
  return true;
}

// Escapes as GLib does: the space in "report, final.txt" becomes %20. The path must be absolute,
// otherwise GLib gives no URI and the answer is empty.
std::string uriOf(const fs::path& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// The user's desktop of this test program. GLib reads the base directories once per process,
// so they are laid out, and the environment set, before anything asks GLib.
class Desktop : public ::testing::Environment {
 public:
  // Static, so that tests can reach the folders without holding the environment object. Both are
  // set by SetUp; until then the paths derived from root are meaningless.
  static inline fs::path root;
  static inline pid_t bus = -1;

  static fs::path data() { return root / "data"; }
  static fs::path config() { return root / "config"; }
  static fs::path home() { return root / "home"; }
  static fs::path opened() { return root / "opened.log"; }
  static fs::path settingsCalls() { return root / "xdg-settings.log"; }
  // The xdg-settings script looks for this file on each call, so a test turns the failure on just
  // by creating it, and FreedesktopTest::SetUp turns it off again.
  static fs::path settingsFails() { return root / "xdg-settings.fail"; }

  void SetUp() override {
    char pattern[] = "/tmp/pembrel-desktop-XXXXXX";
    // mkdtemp writes the generated name over the X's, which is why the pattern is a local array
    // and not a string literal.
    root = ::mkdtemp(pattern);
    const fs::path bin = root / "bin";
    // A program for text, folders and web addresses that notes what it was given.
    writeText(bin / "record-open",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened().string() + "'\n",
              fs::perms::owner_all);
    writeText(
        data() / "applications" / "test-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + (bin / "record-open").string() +
            " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/http;\n");
    // The MimeType line of the entry only says what the program can open; this list makes it the
    // default. Types absent from both, such as that of data.bin, are left without a program.
    writeText(config() / "mimeapps.list",
              "[Default Applications]\ntext/plain=test-viewer.desktop\n"
              "inode/directory=test-viewer.desktop\nx-scheme-handler/http=test-viewer.desktop\n");
    // xdg-settings as the desktop has it: notes its arguments, and fails when told to.
    writeText(bin / "xdg-settings",
              "#!/bin/sh\nif [ -e '" + settingsFails().string() +
                  "' ]; then echo 'xdg-settings: no desktop to set it on' >&2; exit 3; fi\n"
                  "echo \"$*\" >> '" +
                  settingsCalls().string() + "'\n",
              fs::perms::owner_all);
    // The system's MIME database, so that files have types; none of the system's programs.
    fs::create_directories(root / "system");
    fs::create_directory_symlink("/usr/share/mime", root / "system" / "mime");
    fs::create_directories(home());

    setenv("HOME", home().c_str(), 1);
    setenv("XDG_DATA_HOME", data().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // Default programs may also come from a list named after the current desktop, which goes ahead
    // of mimeapps.list. With the variable unset, the list written above decides.
    unsetenv("XDG_CURRENT_DESKTOP");
    // The test's folder goes first so that its xdg-settings is found before an installed one. The
    // rest of PATH stays, since dbus-daemon and desktop-file-validate are looked up there.
    setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

    startBus();
  }

  void TearDown() override {
    // The guard matters: kill with -1, the value before a bus was started, would signal every
    // process this user may signal. Waiting afterwards reaps the daemon, so it is gone before its
    // folder is deleted.
    if (bus > 0) {
      ::kill(bus, SIGTERM);
      int status = 0;
      ::waitpid(bus, &status, 0);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

 private:
  // A private session bus, ended by TearDown; no service of the system can be started on it.
  static void startBus() {
    const fs::path socket = root / "bus";
    const std::string address = "--address=unix:path=" + socket.string();
    // With --nofork the daemon stays the process that was spawned, so `bus` holds the process
    // number TearDown has to end. A daemon that forked would leave that number pointing at a
    // parent that has exited.
    std::vector<std::string> arguments = {"dbus-daemon", "--session", "--nofork", address};
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, so that vector must neither change nor go away
    // before the spawn. The list ends with a null pointer, as exec requires.
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&bus, "dbus-daemon", nullptr, nullptr, argv.data(), environ), 0);
    // The spawn returns before the daemon listens; the appearance of its socket file is the sign
    // that clients can connect. The address is published only after that.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(socket); })) << "the bus did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
  }
};

// The initializer runs before main, so GoogleTest knows the environment when the tests start:
// SetUp runs before the first test and TearDown after the last. GoogleTest owns the object and
// deletes it.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// A file manager on the test's bus that notes which items it was asked to show.
class FakeFileManager {
 public:
  FakeFileManager() {
    GError* error = nullptr;
    // A connection of its own, not the one GLib shares within the process, so that the destructor
    // can close it without cutting off the code under test.
    connection_.reset(g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    EXPECT_TRUE(connection_) << (error ? error->message : "");
    g_clear_error(&error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' "
        "direction='in'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::called, nullptr, nullptr, {}};
    // Calls are delivered in the main context current at this point, so ShowItems is answered only
    // while that loop is turned. The object is registered before the name is requested, so no
    // caller can find the name without the object behind it.
    registration_ =
        g_dbus_connection_register_object(connection_.get(), "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration keeps its own reference to the interface, so the parsed description can be
    // released here.
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_TRUE(reply);
    if (reply) {
      g_variant_unref(reply);
    }
  }
  // The registration holds a plain pointer to this object and so has to go first. Closing the
  // connection makes the bus release the name, which leaves later tests without a file manager
  // again.
  ~FakeFileManager() {
    g_dbus_connection_unregister_object(connection_.get(), registration_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }

  // Filled by called() from the main loop, on the thread that reads it, so it needs no lock.
  std::vector<std::string> shown;

 private:
  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self) {
    EXPECT_STREQ(method, "ShowItems");
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator is allocated here and freed below, while `startup` and each `uri` are borrowed
    // from `parameters`; pushing a uri into `shown` copies it.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    for (const gchar* uri = nullptr; g_variant_iter_loop(uris, "&s", &uri);) {
      static_cast<FakeFileManager*>(self)->shown.push_back(uri);
    }
    g_variant_iter_free(uris);
    // ShowItems has no out arguments, so the reply is empty, but it must be sent: a caller waiting
    // for it would otherwise hang until its time-out. The call also gives up the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GObjectPtr<GDBusConnection> connection_;
  guint registration_ = 0;
};

// desktop-file-validate's verdict: empty when the entry is valid.
std::string validationProblems(const fs::path& entry) {
  // The single quotes suffice because the test's own paths contain none. Error output is merged
  // in, so that it reaches the failure message.
  const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
  std::string said;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    return "desktop-file-validate could not run";
  }
  char buffer[512];
  while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    said.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  // Output with a zero status, such as a warning, counts as a problem too. The status is the raw
  // one from pclose, so a validator that exits with 1 is reported as 256.
  return status == 0 && said.empty() ? "" : "status " + std::to_string(status) + ": " + said;
}

class FreedesktopTest : public ::testing::Test {
 protected:
  // All tests share one root, so a log line left by an earlier test could satisfy openedWith, and
  // a leftover failure file would make xdg-settings refuse.
  void SetUp() override {
    std::error_code ignored;
    fs::remove(Desktop::opened(), ignored);
    fs::remove(Desktop::settingsCalls(), ignored);
    fs::remove(Desktop::settingsFails(), ignored);
  }

  // Waits for a log line equal to `what` as a whole. The program runs as a separate process, so
  // the line may come well after the call that started it; a line that never comes costs the full
  // deadline.
  bool openedWith(const std::string& what) {
    return pumpUntil([&] {
      const std::vector<std::string> given = lines(Desktop::opened());
      return std::find(given.begin(), given.end(), what) != given.end();
    });
  }

  // The space in the program's path is there to make MakeDefault check the quoting in Exec. The
  // logo is the icon expected wherever a shortcut brings none of its own.
  FreedesktopIntegration desktop{"/opt/Pembrel 1.0/pembrel", std::string(kLogo)};
};

// The cases fix the precedence: LANGUAGE, LC_ALL and LC_MESSAGES each win over LANG, and a
// LANGUAGE of ":" holds no language and is passed over. Encoding and modifier are dropped, so
// pt_BR.ISO-8859-1@euro gives pt-BR. C, POSIX, a malformed name and no variables at all give "en".
TEST(UiLocale, TheFirstLanguageOfTheLocaleVariables) {
  const struct {
    std::map<std::string, std::string> environment;
    std::string tag;
  } cases[] = {
      {{}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "de-DE"},
      {{{"LANG", "C.UTF-8"}}, "en"},
      {{{"LANG", "POSIX"}, {"LC_MESSAGES", "C"}}, "en"},
      {{{"LANGUAGE", "fr_CA:fr"}, {"LANG", "de_DE.UTF-8"}}, "fr-CA"},
      {{{"LANGUAGE", ":"}, {"LC_ALL", "pt_BR.ISO-8859-1@euro"}, {"LANG", "de_DE"}}, "pt-BR"},
      {{{"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "de_DE"}}, "sr-RS"},
      {{{"LANG", "es_419.UTF-8"}}, "es-419"},
      {{{"LANG", "nb"}}, "nb"},
      {{{"LANG", "x;y_ZZ"}}, "en"},
  };
  for (const auto& [environment, tag] : cases) {
    // The variables come from the case's map through this lambda, so the process environment plays
    // no part. Unset variables read as empty.
    EXPECT_EQ(uiLocaleFrom([&](const char* name) {
                const auto found = environment.find(name);
                return found == environment.end() ? std::string() : found->second;
              }),
              tag);
  }
}

// An empty path means that the file names no usable desktop folder. That covers the home folder
// itself, a value without quotes, a relative path, and $HOMEWORK, where $HOME is merely the start
// of a longer name. Only text is examined, so none of these folders has to exist.
TEST(DesktopFolder, TheUserDirsFileNamesIt) {
  const fs::path home = "/home/ann";
  const struct {
    std::string file;
    fs::path folder;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/ann/Schreibtisch"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n",
       "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
      {"XDG_DESKTOP_DIR=$HOME/Unquoted\n", ""},
      {"XDG_DESKTOP_DIR=\"relative\"\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", ""},
      {"", ""},
  };
  for (const auto& [file, folder] : cases) {
    EXPECT_EQ(desktopFolderIn(file, home), folder) << file;
  }
}

TEST_F(FreedesktopTest, OpensFilesAndAddressesWithTheirPrograms) {
  const fs::path notes = Desktop::root / "files" / "notes.txt";
  writeText(notes, "plain words\n");
  ASSERT_TRUE(desktop.openPath(notes.string(), false));
  EXPECT_TRUE(openedWith(notes.string()));

  // The default program only logs the address, so nothing has to listen there.
  ASSERT_TRUE(desktop.shellOpen("http://127.0.0.1:9/page"));
  EXPECT_TRUE(openedWith("http://127.0.0.1:9/page"));
}

TEST_F(FreedesktopTest, AFileNoProgramOpensIsAnError) {
  const fs::path archive = Desktop::root / "files" / "data.bin";
  // The length is given because the text starts with a zero byte and would otherwise end there:
  // four control bytes and six letters make 10.
  writeText(archive, std::string("\0\1\2\3binary", 10));
  const Status opened = desktop.openPath(archive.string(), false);
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error().message(),
              StartsWith("The system could not open " + archive.string()));

  // An empty path gets the same message whether it was to be opened or selected.
  for (const bool select : {false, true}) {
    const Status empty = desktop.openPath("", select);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "No file selected");
  }
}

TEST_F(FreedesktopTest, TheFileManagerShowsTheFileSelected) {
  // The comma and the space must not split the name: exactly one URI has to arrive, with the space
  // escaped.
  const fs::path file = Desktop::root / "files" / "report, final.txt";
  writeText(file, "report\n");
  // Made before openPath, so that the name has an owner on the bus when the file is to be shown.
  FakeFileManager manager;
  ASSERT_TRUE(desktop.openPath(file.string(), true));
  ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
  EXPECT_THAT(manager.shown, ElementsAre(uriOf(file)));
  EXPECT_FALSE(fs::exists(Desktop::opened())) << "the folder must not open as well";
}

TEST_F(FreedesktopTest, WithoutAFileManagerTheFolderOpens) {
  const fs::path file = Desktop::root / "files" / "notes.txt";
  writeText(file, "plain words\n");
  // Nobody owns the file manager's name here, so the parent folder is expected to go to the
  // default program for inode/directory, which logs its path.
  ASSERT_TRUE(desktop.openPath(file.string(), true));
  EXPECT_TRUE(openedWith(file.parent_path().string()));
}

TEST_F(FreedesktopTest, MakeDefaultRegistersTheBrowserAndSetsIt) {
  // The second press finds the entry and the icon already in place and must succeed all the same;
  // both presses appear in the xdg-settings log.
  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(desktop.registerDefaultBrowser());
  }
  const fs::path entry = Desktop::data() / "applications" / "com.quorrel.Pembrel.desktop";
  EXPECT_EQ(validationProblems(entry), "");
  const std::string text = contents(entry);
  // Without the quotes the space would split the command after "/opt/Pembrel". The newlines on
  // both sides pin the match to a whole line.
  EXPECT_THAT(text, HasSubstr("\nExec=\"/opt/Pembrel 1.0/pembrel\" %u\n"));
  EXPECT_THAT(text, HasSubstr("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;"
                              "application/xhtml+xml;\n"));
  EXPECT_THAT(text, HasSubstr("\nIcon=com.quorrel.Pembrel\n"));
  EXPECT_EQ(contents(Desktop::data() / "icons/hicolor/256x256/apps/com.quorrel.Pembrel.png"),
            kLogo);
  EXPECT_THAT(lines(Desktop::settingsCalls()),
              ElementsAre("set default-web-browser com.quorrel.Pembrel.desktop",
                          "set default-web-browser com.quorrel.Pembrel.desktop"));

  // From here on the script exits with 3, and its error output, without the final newline, is
  // expected at the end of the message.
  writeText(Desktop::settingsFails(), "");
  const Status refused = desktop.registerDefaultBrowser();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Pembrel could not become the default browser: xdg-settings: no desktop to set it on");
}

class Launchers : public FreedesktopTest {
 protected:
  void SetUp() override {
    FreedesktopTest::SetUp();
    // One desktop folder per test, so launchers left by one test take no names in another. It is
    // only named here, not created, and the last test relies on that.
    desk = Desktop::root /
           ("desk-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    writeText(Desktop::config() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desk.string() + "\"\n");
    // A program in a folder whose name needs every kind of quoting in a launcher.
    app = Desktop::root / "Apps" / "Odd $HOME `x` \"q\" 100% \\ dir" / "Mail";
    // Logs its own path and its working folder as one line, so a single match proves that both
    // survived the quoting.
    writeText(
        app,
        "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$PWD\" >> '" + Desktop::opened().string() + "'\n",
        fs::perms::owner_all);
  }

  // The empty last field is the icon, which makes the logo the expected picture. The id, not the
  // name, goes into the file name that menuEntry looks for.
  DesktopShortcut shortcut(const std::string& name) const {
    return DesktopShortcut{name, "0123456789abcdef01234567", app, ""};
  }

  fs::path menuEntry() const {
    return Desktop::data() / "applications" / "pembrel-app-0123456789abcdef01234567.desktop";
  }

  fs::path desk;
  fs::path app;
};

TEST_F(Launchers, ALauncherStartsTheAppInItsFolder) {
  ASSERT_TRUE(desktop.createDesktopShortcut(shortcut("Mail")));
  const fs::path launcher = desk / "Mail.desktop";
  for (const fs::path& entry : {launcher, menuEntry()}) {
    EXPECT_EQ(validationProblems(entry), "") << entry;
    EXPECT_EQ(contents(entry), contents(launcher));
  }
  EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_EQ(contents(app.parent_path() / "Mail.png"), kLogo);

  // What the desktop does with it: the program starts, in its own folder.
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(launcher.c_str()));
  ASSERT_TRUE(info);
  GError* error = nullptr;
  // GLib reads the launcher as a desktop would, so every level of quoting is undone for real and
  // not just compared as text.
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(openedWith(app.string() + "|" + app.parent_path().string()));
}

TEST_F(Launchers, ATakenNameGetsTheNextNumberAndTheSiteIcon) {
  writeText(desk / "Mail.desktop", "someone else's");
  writeText(desk / "Mail (2).desktop", "someone else's");
  // With "Mail" and "Mail (2)" taken, the file becomes "Mail (3).desktop", while the name shown
  // inside stays "Mail".
  DesktopShortcut withIcon = shortcut("Mail");
  withIcon.icon = "site icon";
  ASSERT_TRUE(desktop.createDesktopShortcut(withIcon));
  EXPECT_EQ(contents(desk / "Mail.desktop"), "someone else's");
  EXPECT_EQ(contents(desk / "Mail (2).desktop"), "someone else's");
  EXPECT_THAT(contents(desk / "Mail (3).desktop"), HasSubstr("\nName=Mail\n"));
  EXPECT_EQ(contents(app.parent_path() / "Mail.png"), "site icon");
}

TEST_F(Launchers, ADesktopThatCannotBeWrittenIsAnErrorButTheMenuHasTheApp) {
  // A file where the desktop folder should be: no one, not even root, can write into it.
  writeText(desk, "not a folder");
  const Status made = desktop.createDesktopShortcut(shortcut("Mail"));
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error().message(), HasSubstr(desk.string()));
  EXPECT_EQ(validationProblems(menuEntry()), "");
}

TEST_F(Launchers, NamesThatAreNotFileNamesAreRefused) {
  // Each of these would name no file, a folder, or a place outside the desktop folder.
  for (const char* name : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(desktop.createDesktopShortcut(shortcut(name))) << name;
  }
  DesktopShortcut badID = shortcut("Mail");
  // The id becomes part of a file name as well, so it must not climb out of the applications
  // folder. The missing desktop folder then shows that every refusal came before anything was
  // written there.
  badID.id = "../../x";
  EXPECT_FALSE(desktop.createDesktopShortcut(badID));
  EXPECT_FALSE(fs::exists(desk));
}

}  // namespace
}  // namespace pembrel::shell::gtk
