// The whole program under a virtual display: started with a temporary data folder, given a page
// on the command line, looked at, quit, started again; and launched a second time.

#include "e2e/program.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/page_server.h"
#include "e2e/screenshot.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

// The engine starts slowly on a busy machine without a graphics card.
constexpr auto kPageLimit = 90s;
// A page painted over most of an 816 x 616 window shows far more pixels of its colour.
constexpr long kPagePixels = 100000;

std::string readFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Whether a stored "session" record mentions `text`.
bool sessionMentions(const Sandbox& sandbox, const std::string& text) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(sandbox.dataDir(), error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.find("session") != std::string::npos &&
        readFile(entry.path()).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayed_ = gtk_init_check(nullptr, nullptr); }

  void SetUp() override {
    if (!displayed_) {
      GTEST_SKIP() << "No display: run under xvfb-run.";
    }
    std::filesystem::create_directories(PEMBREL_E2E_OUTPUT);
  }

  std::unique_ptr<Program> start(std::vector<std::string> arguments,
                                 std::map<std::string, std::string> extra = {}) {
    Launch launch;
    launch.program = PEMBREL_PROGRAM;
    launch.arguments = std::move(arguments);
    launch.environment = sandbox_.environment();
    for (const auto& [name, value] : extra) {
      launch.environment[name] = value;
    }
    launch.log = sandbox_.root() / "program.log";
    std::unique_ptr<Program> program = Program::start(launch);
    EXPECT_NE(program, nullptr);
    return program;
  }

  // Saves the display under `name` once it shows the test page (the first paint of a fresh
  // engine can lag its load event by seconds: its caches are empty), and answers how many of
  // its pixels show the page.
  long screenshot(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(PEMBREL_E2E_OUTPUT) / name;
    long pagePixels = 0;
    eventually(
        [&] {
          EXPECT_TRUE(saveScreenshot(file)) << file;
          pagePixels = countColour(file, PageServer::kPageColour);
          return pagePixels > kPagePixels;
        },
        30s);
    return pagePixels;
  }

  void quit(Program& program) {
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(30s), std::optional<int>(0)) << log();
  }

  std::string log() const { return readFile(sandbox_.root() / "program.log"); }

  Sandbox sandbox_;
  PageServer server_;

 private:
  static inline bool displayed_ = false;
};

TEST_F(ProgramTest, OpensACommandLinePageAndRestoresItsSessionAfterAQuit) {
  const std::string address = server_.address("/first");
  std::unique_ptr<Program> first = start({address});
  ASSERT_TRUE(first);
  ASSERT_TRUE(server_.waitFor("/loaded/first", 1, kPageLimit)) << log();
  ASSERT_TRUE(eventually([&] { return sessionMentions(sandbox_, address); }, 10s));
  EXPECT_GT(screenshot("first-start.png"), kPagePixels);
  quit(*first);

  std::unique_ptr<Program> again = start({});
  ASSERT_TRUE(again);
  // The restored session's active tab loads the page again.
  ASSERT_TRUE(server_.waitFor("/loaded/first", 2, kPageLimit)) << log();
  EXPECT_GT(screenshot("restored.png"), kPagePixels);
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
  EXPECT_GT(screenshot("second-launch.png"), kPagePixels);
  EXPECT_FALSE(running->wait(0ms)) << "the running browser must stay";
  quit(*running);
  EXPECT_TRUE(sessionMentions(sandbox_, server_.address("/two")));
}

TEST_F(ProgramTest, WithoutADisplayItSaysHowToRunIt) {
  std::unique_ptr<Program> program = start({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  ASSERT_TRUE(program);
  EXPECT_EQ(program->wait(30s), std::optional<int>(1));
  EXPECT_NE(log().find("xvfb-run -a scripts/run"), std::string::npos) << log();
}

}  // namespace
}  // namespace pembrel::e2e
