// The whole program under a virtual display: started with a temporary data folder, given a page
// on the command line, looked at, quit, started again; and launched a second time.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include "e2e/page_server.h"
#include "e2e/program_run.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

// The address the accessibility service on a session bus gives, or the error's text.
std::string askAccessibilityBus(const std::string& sessionBus) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      sessionBus.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  std::string answer;
  if (bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    if (reply) {
      const gchar* address = nullptr;
      g_variant_get(reply, "(&s)", &address);
      answer = address;
      g_variant_unref(reply);
    }
    g_object_unref(bus);
  }
  if (error) {
    answer = error->message;
    g_error_free(error);
  }
  return answer;
}

// Whether a stored session record mentions `text`.
bool sessionMentions(const Sandbox& sandbox, const std::string& text) {
  return storedSessions(sandbox).find(text) != std::string::npos;
}

class ProgramTest : public ProgramRun {
 protected:
  PageServer server_;
};

TEST_F(ProgramTest, OpensACommandLinePageAndRestoresItsSessionAfterAQuit) {
  const std::string address = server_.address("/first");
  std::unique_ptr<Program> first = start({address});
  ASSERT_TRUE(first);
  ASSERT_TRUE(server_.waitFor("/loaded/first", 1, kPageLimit)) << log();
  ASSERT_TRUE(eventually([&] { return sessionMentions(sandbox_, address); }, 10s));
  EXPECT_GT(pagePixelsOnScreen("first-start.png"), kPagePixels);
  quit(*first);

  std::unique_ptr<Program> again = start({});
  ASSERT_TRUE(again);
  // The restored session's active tab loads the page again.
  ASSERT_TRUE(server_.waitFor("/loaded/first", 2, kPageLimit)) << log();
  EXPECT_GT(pagePixelsOnScreen("restored.png"), kPagePixels);
  quit(*again);
  EXPECT_TRUE(sessionMentions(sandbox_, address));
}

TEST_F(ProgramTest, ASecondLaunchHandsItsAddressToTheRunningBrowser) {
  std::unique_ptr<Program> running = start({server_.address("/one")});
  ASSERT_TRUE(running);
  ASSERT_TRUE(server_.waitFor("/loaded/one", 1, kPageLimit)) << log();

  std::unique_ptr<Program> second = start({server_.address("/two")});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->wait(30s), std::optional<int>(0)) << log();
  ASSERT_TRUE(server_.waitFor("/loaded/two", 1, kPageLimit)) << log();
  EXPECT_GT(pagePixelsOnScreen("second-launch.png"), kPagePixels);
  EXPECT_FALSE(running->wait(0ms)) << "the running browser must stay";
  quit(*running);
  EXPECT_TRUE(sessionMentions(sandbox_, server_.address("/two")));
}

// An accessibility bus left behind by a session with another home folder, whose files are gone:
// the engine's sandbox cannot bind the bus's folder, and once aborted the whole program.
TEST_F(ProgramTest, StartsBesideAnAccessibilityBusWhoseFolderIsGone) {
  const std::filesystem::path busLauncher = "/usr/libexec/at-spi-bus-launcher";
  if (!std::filesystem::exists(busLauncher)) {
    GTEST_SKIP() << "at-spi2-core is not installed";
  }
  const std::filesystem::path oldHome = sandbox_.root() / "old-home";
  std::filesystem::create_directories(oldHome);
  // Without a runtime or cache folder its bus lives in <home>/.cache/at-spi.
  Launch launcher =
      launch({"--launch-immediately"},
             {{"HOME", oldHome.string()}, {"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", ""}});
  launcher.program = busLauncher;
  launcher.log = sandbox_.root() / "launcher.log";
  std::unique_ptr<Program> accessibility = Program::start(launcher);
  ASSERT_TRUE(accessibility);
  std::string announced;
  ASSERT_TRUE(eventually(
      [&] {
        announced = askAccessibilityBus(sandbox_.sessionBusAddress());
        return announced.find(oldHome.string()) != std::string::npos;
      },
      30s))
      << announced;
  std::filesystem::remove_all(oldHome);

  const std::string address = server_.address("/first");
  std::unique_ptr<Program> program = start({address});
  ASSERT_TRUE(program);
  ASSERT_TRUE(server_.waitFor("/loaded/first", 1, kPageLimit)) << log();
  EXPECT_GT(pagePixelsOnScreen("without-accessibility.png"), kPagePixels);
  // It says what it did, and the engine kept its sandbox (bwrap still runs its processes).
  EXPECT_NE(log().find("The accessibility bus at unix:path=" + oldHome.string()), std::string::npos)
      << log();
  EXPECT_FALSE(processesNamed(program->pid(), "bwrap").empty());
  quit(*program);
  accessibility->signalGroup(SIGTERM);
  EXPECT_TRUE(accessibility->wait(10s));
}

// The engine's processes can die (killed, out of memory): the window comes back with the state
// it had, the page's tab says that its page stopped, and nothing stored is lost.
TEST_F(ProgramTest, TheWindowAndItsPagesSurviveTheirEngineProcessesDying) {
  const std::string address = server_.address("/first");
  std::unique_ptr<Program> program = start({address});
  ASSERT_TRUE(program);
  ASSERT_TRUE(server_.waitFor("/loaded/first", 1, kPageLimit)) << log();
  ASSERT_TRUE(eventually([&] { return sessionMentions(sandbox_, address); }, 10s));
  EXPECT_GT(pagePixelsOnScreen("before-engine-crash.png"), kPagePixels);

  // The front end's web process and the page's: every web process of the program.
  const std::vector<pid_t> engines = processesNamed(program->pid(), "WebKitWebProces");
  ASSERT_GE(engines.size(), 2u) << "expected the front end's and the page's web process";
  for (const pid_t engine : engines) {
    ::kill(engine, SIGKILL);
  }
  // The reloaded front end has the state again, with the page's error in its tab.
  const std::string shown = screenText("after-engine-crash.png", "page process stopped");
  EXPECT_NE(shown.find("page process stopped"), std::string::npos) << shown;
  EXPECT_FALSE(program->wait(0ms)) << log();

  // The window answers: a second launch's page opens in it.
  const std::string second = server_.address("/second");
  std::unique_ptr<Program> launch = start({second});
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->wait(30s), std::optional<int>(0)) << log();
  ASSERT_TRUE(server_.waitFor("/loaded/second", 1, kPageLimit)) << log();
  quit(*program);
  EXPECT_TRUE(sessionMentions(sandbox_, address));
  EXPECT_TRUE(sessionMentions(sandbox_, second));
}

TEST_F(ProgramTest, WithoutADisplayItSaysHowToRunIt) {
  std::unique_ptr<Program> program = start({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  ASSERT_TRUE(program);
  EXPECT_EQ(program->wait(30s), std::optional<int>(1));
  EXPECT_NE(log().find("xvfb-run -a scripts/run"), std::string::npos) << log();
}

}  // namespace
}  // namespace pembrel::e2e
