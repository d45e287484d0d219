/*
 * Checks how a live accessibility bus is told from a dead one, and what takes a dead one's place.
 * A listening Unix socket in a new temporary folder plays the live bus. The address passes through
 * environment variables of the test process, so the fixture unsets them after each test to keep
 * one from affecting the next.
 */
#include "shell/gtk/accessibility_bus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace pembrel::shell::gtk {
namespace {

class AccessibilityBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/pembrel-a11y-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (listener_ >= 0) {
      ::close(listener_);
    }
    // The error_code form keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("NO_AT_BRIDGE");
  }

  // A Unix socket at `path` that accepts connections (the kernel queues them unanswered).
  void listenAt(const std::filesystem::path& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the last byte is left alone, so the path always ends in a null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough: a connect succeeds once the kernel has queued it, without an accept.
    ASSERT_EQ(::listen(listener_, 4), 0);
  }

  std::filesystem::path folder_;
  int listener_ = -1;
};

TEST_F(AccessibilityBusTest, TellsALiveBusFromOnesWhoseSocketOrFolderIsGone) {
  listenAt(folder_ / "bus");
  std::string why;
  EXPECT_TRUE(busAnswers("unix:path=" + (folder_ / "bus").string(), why)) << why;

  // In the first case only the socket is missing, in the second its folders are too.
  for (const std::filesystem::path& gone :
       {folder_ / "no-bus", folder_ / "deleted-home" / ".cache" / "at-spi" / "bus_0"}) {
    why.clear();
    EXPECT_FALSE(busAnswers("unix:path=" + gone.string(), why)) << gone;
    EXPECT_FALSE(why.empty()) << gone;
  }
}

TEST_F(AccessibilityBusTest, ADeadBusIsReplacedByASilentOneInThePrivateFolderAndSaidSo) {
  const std::string dead = "unix:path=" + (folder_ / "old-home" / "bus_0").string();
  ::setenv("AT_SPI_BUS_ADDRESS", dead.c_str(), 1);
  const std::string said = avoidDeadAccessibilityBus(folder_);
  EXPECT_NE(said.find(dead), std::string::npos) << said;
  const std::string silent = silentBusAddress(folder_);
  EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), silent);
  EXPECT_STREQ(std::getenv("NO_AT_BRIDGE"), "1");
  // Searching backwards from position 0 can match only at the start, so 0 means that the address
  // begins with the private folder.
  EXPECT_EQ(silent.rfind("unix:path=" + folder_.string() + "/", 0), 0u) << silent;
  std::string why;
  // The replacement must not answer either, as nothing listens there.
  EXPECT_FALSE(busAnswers(silent, why));
}

TEST_F(AccessibilityBusTest, ALiveBusIsLeftAlone) {
  listenAt(folder_ / "bus");
  const std::string live = "unix:path=" + (folder_ / "bus").string();
  ::setenv("AT_SPI_BUS_ADDRESS", live.c_str(), 1);
  EXPECT_EQ(avoidDeadAccessibilityBus(folder_), "");
  EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), live);
  EXPECT_EQ(std::getenv("NO_AT_BRIDGE"), nullptr);
}

TEST_F(AccessibilityBusTest, AFolderWithSpacesIsEscapedInTheSilentAddress) {
  // In a D-Bus address a comma separates key-value pairs, so an unescaped one would end the path
  // early.
  const std::string silent = silentBusAddress("/run/user/1000/with space,comma");
  EXPECT_EQ(silent.find(' '), std::string::npos) << silent;
  EXPECT_EQ(silent.find(','), std::string::npos) << silent;
}

}  // namespace
}  // namespace pembrel::shell::gtk
