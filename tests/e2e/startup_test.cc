// The whole program's start under a virtual display: the first window's pages load while its
// front end is still loading, and the front end, once loaded, shows what they did meanwhile.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/page_server.h"
#include "e2e/program.h"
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

// The web process of the program's front end: the front end's view runs unconfined, directly
// below the program (page processes run inside the engine's sandbox), and its window is made
// before any page's view.
std::optional<pid_t> frontEndProcess(pid_t program) {
  for (const ProcessMemory& process : processMemory(program)) {
    if (process.name == "WebKitWebProces" && process.parent == program) {
      return process.pid;
    }
  }
  return std::nullopt;
}

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayed_ = openTestDisplay(); }

  void SetUp() override {
    if (!displayed_) {
      GTEST_SKIP() << "No display: run under xvfb-run.";
    }
    std::filesystem::create_directories(PEMBREL_E2E_OUTPUT);
  }

  std::string log() const { return readFile(sandbox_.root() / "program.log"); }

  std::unique_ptr<Program> start(std::vector<std::string> arguments) const {
    Launch launch;
    launch.program = PEMBREL_PROGRAM;
    launch.arguments = std::move(arguments);
    launch.environment = sandbox_.environment();
    launch.log = sandbox_.root() / "program.log";
    return Program::start(launch);
  }

  struct Screen {
    std::string text;
    long pagePixels = 0;
  };
  // Takes screenshots until one shows `expected` and the page over most of the window; answers
  // what the last one showed.
  Screen screenWithPage(const std::string& name, const std::string& expected) {
    const std::filesystem::path file = std::filesystem::path(PEMBREL_E2E_OUTPUT) / name;
    Screen screen;
    eventually(
        [&] {
          EXPECT_TRUE(saveScreenshot(file)) << file;
          screen = {readText(file), countColour(file, PageServer::kPageColour)};
          return screen.text.find(expected) != std::string::npos && screen.pagePixels > kPagePixels;
        },
        kPageLimit);
    return screen;
  }

  Sandbox sandbox_;
  PageServer server_;

 private:
  static inline bool displayed_ = false;
};

// The front end's process is held as soon as it appears, long before it has loaded the front
// end (starting it and loading the front end take hundreds of milliseconds; the process list is
// read every millisecond). The command line's pages load all the same; once let go, the front
// end shows both tabs with the titles the pages reported meanwhile, and the page in its place.
TEST_F(StartupTest, TheFirstPagesLoadWhileTheFrontEndIsStillLoading) {
  std::unique_ptr<Program> program = start({server_.address("/first"), server_.address("/second")});
  ASSERT_TRUE(program);

  std::optional<pid_t> frontEnd;
  const auto deadline = std::chrono::steady_clock::now() + kPageLimit;
  while (!(frontEnd = frontEndProcess(program->pid())) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(frontEnd) << "the front end's web process never started\n" << log();
  ASSERT_EQ(::kill(*frontEnd, SIGSTOP), 0);

  const bool loaded = server_.waitFor("/loaded/first", 1, kPageLimit) &&
                      server_.waitFor("/loaded/second", 1, kPageLimit);
  ::kill(*frontEnd, SIGCONT);
  ASSERT_TRUE(loaded) << "the pages waited for the front end\n" << log();

  // "Page /first" is the first tab's title: only the front end shows it, the window shows the
  // second page.
  const Screen shown = screenWithPage("loaded-before-front-end.png", "Page /first");
  EXPECT_NE(shown.text.find("Page /first"), std::string::npos) << shown.text;
  EXPECT_GT(shown.pagePixels, kPagePixels);

  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), std::optional<int>(0)) << log();
}

// The front end's views use the pages' data store, and the engine runs one network process per
// data store: a second one would cost memory and start-up time for nothing.
TEST_F(StartupTest, TheFrontEndAndThePagesShareOneNetworkProcess) {
  std::unique_ptr<Program> program = start({server_.address("/first")});
  ASSERT_TRUE(program);
  ASSERT_TRUE(server_.waitFor("/loaded/first", 1, kPageLimit)) << log();
  std::vector<pid_t> network;
  for (const ProcessMemory& process : processMemory(program->pid())) {
    if (process.name == "WebKitNetworkPr") {
      network.push_back(process.pid);
    }
  }
  EXPECT_EQ(network.size(), 1u) << log();

  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), std::optional<int>(0)) << log();
}

}  // namespace
}  // namespace pembrel::e2e
