// The whole program's start under a virtual display: the first window's pages load before its
// front end has loaded, and the front end, once loaded, shows what they did meanwhile.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "e2e/page_server.h"
#include "e2e/program_run.h"
#include "model/store.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

// The web process of the program's front end: the front end's view runs unconfined, directly
// below the program (page processes run inside the engine's sandbox).
std::optional<pid_t> frontEndProcess(pid_t program) {
  for (const ProcessMemory& process : processMemory(program)) {
    if (process.name == "WebKitWebProces" && process.parent == program) {
      return process.pid;
    }
  }
  return std::nullopt;
}

// The front end's web process once it has appeared, looked for every `poll`; none after `limit`.
std::optional<pid_t> awaitFrontEndProcess(pid_t program, std::chrono::milliseconds limit,
                                          std::chrono::milliseconds poll = 1ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<pid_t> frontEnd;
  while (!(frontEnd = frontEndProcess(program)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll);
  }
  return frontEnd;
}

// A server on 127.0.0.1 that takes connections and never answers: a page from it never loads.
class SilentServer {
 public:
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    listening_ = socket_ >= 0 && ::bind(socket_, generic, length) == 0 &&
                 ::listen(socket_, 16) == 0 && ::getsockname(socket_, generic, &length) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (socket_ >= 0) {
      ::close(socket_);
    }
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool listening() const { return listening_; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int socket_;
  bool listening_ = false;
  int port_ = 0;
};

class StartupTest : public ProgramRun {
 protected:
  PageServer server_;
};

// The front end's process is held as soon as it appears, long before it has loaded the front
// end (starting it and loading the front end take hundreds of milliseconds; the process list is
// read every millisecond). The command line's pages load all the same; once let go, the front
// end shows both tabs with the titles the pages reported meanwhile, and the page in its place.
TEST_F(StartupTest, TheFirstPagesLoadWhileTheFrontEndIsStillLoading) {
  std::unique_ptr<Program> program = start({server_.address("/first"), server_.address("/second")});
  ASSERT_TRUE(program);

  const std::optional<pid_t> frontEnd = awaitFrontEndProcess(program->pid(), kPageLimit);
  ASSERT_TRUE(frontEnd) << "the front end's web process never started\n" << log();
  ASSERT_EQ(::kill(*frontEnd, SIGSTOP), 0);

  const bool loaded = server_.waitFor("/loaded/first", 1, kPageLimit) &&
                      server_.waitFor("/loaded/second", 1, kPageLimit);
  ::kill(*frontEnd, SIGCONT);
  ASSERT_TRUE(loaded) << "the pages waited for the front end\n" << log();

  // "Page /first" is the first tab's title: only the front end shows it, the window shows the
  // second page.
  const std::string shown = screenText("loaded-before-front-end.png", "Page /first");
  EXPECT_NE(shown.find("Page /first"), std::string::npos) << shown;
  EXPECT_GT(pagePixelsOnScreen("loaded-before-front-end.png"), kPagePixels);

  quit(*program);
}

// The first page shows before the front end has loaded (its process is held as soon as it
// appears): it is placed where the last session's front end put the page area, and on a first
// start where the front end puts it with the default settings, which the front end's own report
// then confirms.
TEST_F(StartupTest, TheFirstPageShowsBeforeTheFrontEndWhereTheFrontEndPutsIt) {
  std::unique_ptr<Program> program = start({server_.address("/first")});
  ASSERT_TRUE(program);
  const std::optional<pid_t> frontEnd = awaitFrontEndProcess(program->pid(), kPageLimit);
  ASSERT_TRUE(frontEnd) << "the front end's web process never started\n" << log();
  ASSERT_EQ(::kill(*frontEnd, SIGSTOP), 0);
  const bool loaded = server_.waitFor("/loaded/first", 1, kPageLimit);
  const long shown = loaded ? pagePixelsOnScreen("page-before-front-end.png") : 0;
  ::kill(*frontEnd, SIGCONT);
  ASSERT_TRUE(loaded) << log();
  EXPECT_GT(shown, kPagePixels) << "the page did not show before the front end had loaded";

  // Once the front end shows its sidebar it has reported the page area (the page's own text
  // would not tell: the page shows its title too); the last save, at the end, writes where.
  const std::string text = screenText("page-with-front-end.png", "Search tabs");
  EXPECT_NE(text.find("Search tabs"), std::string::npos) << text;
  quit(*program);
  const std::filesystem::path saved = sandbox_.dataDir() / "Data" / "page-area.json";
  ASSERT_TRUE(std::filesystem::exists(saved)) << log();
  model::PageInsets reported{-1, -1, -1, -1};
  model::Store store(saved.parent_path());
  ASSERT_TRUE(store.Load("page-area", reported));
  EXPECT_EQ(reported, model::PageInsets{})
      << "left " << reported.Left << ", top " << reported.Top << ", right " << reported.Right
      << ", bottom " << reported.Bottom;
}

// The front end waits for the first page, but not for ever: a page that never loads must not
// keep the window without its front end.
TEST_F(StartupTest, APageThatNeverLoadsDoesNotKeepTheFrontEndAway) {
  SilentServer silent;
  ASSERT_TRUE(silent.listening());
  std::unique_ptr<Program> program = start({silent.address()});
  ASSERT_TRUE(program);
  // Far beyond the program's own limit on the wait, and below the engine's time-out for an
  // unanswered request, after which the failed load would let the front end in anyway.
  const std::optional<pid_t> frontEnd = awaitFrontEndProcess(program->pid(), 30s, 10ms);
  EXPECT_TRUE(frontEnd) << "the front end waited for a page that never loads\n" << log();
  quit(*program);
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
  quit(*program);
}

}  // namespace
}  // namespace pembrel::e2e
