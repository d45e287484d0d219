// The whole program used from the keyboard, under a virtual display: a session of typed
// addresses, a search in the page and closed tabs without touching the mouse; a message, an
// error panel and a page's question that show over the page and are read off the screen.

#include "e2e/keyboard.h"

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/page_server.h"
#include "e2e/program_run.h"

namespace pembrel::e2e {
namespace {

using namespace std::chrono_literals;

// How long the browser may take to react to a key.
constexpr auto kReaction = 30s;

// A port of 127.0.0.1 where nothing listens (bound once, then closed again).
int freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

class KeyboardTest : public ProgramRun {
 protected:
  void TearDown() override {
    if (program_) {
      quit(*program_);
    }
  }

  // Starts the browser on these addresses and waits until the last one has loaded and has the
  // keyboard: the input focus is the window's under the pointer on a display without a window
  // manager, so the pointer rests on the page, where it stays.
  void startOn(const std::vector<std::string>& paths,
               const std::map<std::string, std::string>& extraEnvironment = {}) {
    std::vector<std::string> addresses;
    for (const std::string& path : paths) {
      addresses.push_back(server_.address(path));
    }
    program_ = start(addresses, extraEnvironment);
    ASSERT_TRUE(program_);
    ASSERT_TRUE(server_.waitFor("/loaded" + paths.back(), 1, kPageLimit)) << log();
    movePointer(500, 400);
    ASSERT_TRUE(reported("focus", paths.back())) << "the page never got the keyboard\n" << log();
  }

  // Waits for the `count`-th report of `what` ("focus", "blur", ...) from the page at `path`.
  bool reported(const std::string& what, const std::string& path, std::size_t count = 1) {
    return server_.waitFor("/report/" + what + path, count, kReaction);
  }

  PageServer server_;
  std::unique_ptr<Program> program_;
};

TEST_F(KeyboardTest, AWholeSessionWorksWithoutTheMouse) {
  startOn({"/k1", "/k2", "/k3", "/k4", "/k5"});

  // Ctrl+L, an address and Enter load that address. (The panel selects its text a moment after
  // it opens; typing starts once it shows on screen.)
  pressChord({XK_Control_L, XK_l});
  ASSERT_TRUE(reported("blur", "/k5")) << "the address panel never took the keyboard\n" << log();
  screenText("address-panel.png", "Esc to close");
  typeText(server_.address("/typed"));
  pressChord({XK_Return});
  ASSERT_TRUE(server_.waitFor("/loaded/typed", 1, kPageLimit)) << log();
  ASSERT_TRUE(reported("focus", "/typed")) << "the loaded page did not get the keyboard back";

  // Ctrl+F and a word find it in the page; Escape closes the bar and gives the page the keys.
  pressChord({XK_Control_L, XK_f});
  ASSERT_TRUE(reported("blur", "/typed")) << "the find bar never took the keyboard";
  typeText("typed");
  pressChord({XK_Return});
  EXPECT_TRUE(reported("selected", "/typed/typed")) << "the search did not select the word";
  pressChord({XK_Escape});
  EXPECT_TRUE(reported("focus", "/typed", 2)) << "Escape left the keyboard with the find bar";

  // A refused address is reported in the notification, over the page.
  pressChord({XK_Control_L, XK_l});
  ASSERT_TRUE(reported("blur", "/typed", 2));
  screenText("address-panel-again.png", "Esc to close");
  typeText("ftp://example.com");
  pressChord({XK_Return});
  const std::string message = screenText("refused-address-toast.png", "local files");
  EXPECT_NE(message.find("Only HTTP, HTTPS, and local files can be opened"), std::string::npos)
      << message;
  ASSERT_TRUE(reported("focus", "/typed", 3));

  // Four Ctrl+W in a row close four tabs; each time the next page has the keyboard.
  for (const std::string next : {"/k4", "/k3", "/k2", "/k1"}) {
    const std::size_t focused = server_.count("/report/focus" + next);
    pressChord({XK_Control_L, XK_w});
    ASSERT_TRUE(reported("focus", next, focused + 1))
        << "after closing, " << next << " has no keyboard";
  }
  quit(*program_);
  program_.reset();
  // The session kept the one tab left.
  const std::string session = storedSessions(sandbox_);
  EXPECT_NE(session.find(server_.address("/k1")), std::string::npos) << session;
  for (const char* closed : {"/k2", "/k3", "/k4", "/typed"}) {
    EXPECT_EQ(session.find(server_.address(closed)), std::string::npos) << closed;
  }
}

TEST_F(KeyboardTest, AFailedLoadShowsItsPanelAndTryAgainLoadsThePage) {
  const int port = freePort();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/later";
  program_ = start({address});
  ASSERT_TRUE(program_);
  movePointer(500, 400);
  // The first screen of a starting browser.
  // The focused "Try Again" button is drawn highlighted, which the OCR does not always read;
  // that it works shows below, when Enter on it loads the page.
  const std::string panel = screenText("failed-load.png", "This page couldn", kPageLimit);
  EXPECT_NE(panel.find("This page couldn"), std::string::npos) << panel;
  EXPECT_NE(panel.find("This page could not be loaded."), std::string::npos) << panel;

  // The site comes up; Enter on the panel's "Try Again" loads it.
  PageServer site(port);
  pressChord({XK_Return});
  EXPECT_TRUE(site.waitFor("/loaded/later", 1, kPageLimit)) << log();
}

TEST_F(KeyboardTest, ACameraRequestIsAskedOverThePageAndAllowGivesTheStream) {
  startOn({"/camera-call"}, {{"PEMBREL_MOCK_CAPTURE_DEVICES", "1"}});
  ASSERT_TRUE(reported("blur", "/camera-call")) << "the question never took the keyboard";
  const std::string question =
      "127.0.0.1:" + std::to_string(server_.port()) + " wants to use your camera";
  const std::string text = screenText("camera-question.png", "wants to use your camera");
  EXPECT_NE(text.find(question), std::string::npos) << text;
  EXPECT_EQ(server_.count("/report/stream/camera-call"), 0u) << "allowed without asking";

  // Block has the keyboard; Tab moves on to Allow.
  pressChord({XK_Tab});
  pressChord({XK_Return});
  EXPECT_TRUE(reported("stream", "/camera-call")) << log();
  EXPECT_EQ(server_.count("/report/refused/camera-call"), 0u);
}

}  // namespace
}  // namespace pembrel::e2e
