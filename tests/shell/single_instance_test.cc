/*
 * Checks that launches with the same identifier find one running instance and hand their arguments
 * to it over a Unix socket. The first claim in a folder becomes primary and listens; a later one
 * encodes its Handover and sends it. Both sides run in this process, with Inbox collecting what
 * the listener's callback receives and sendRaw standing in for a client that breaks the format. An
 * instance lasts as long as its pointer, so each test makes the folder first and lets it outlive
 * the claims.
 */
#include "shell/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pembrel::shell::gtk {
namespace {

// A private temporary folder where launches meet.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/pembrel-instance-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  // Takes the error code form because a destructor must not throw, even if something in the folder
  // cannot be removed.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What the running instance received, waited for by the test.
class Inbox {
 public:
  void put(Handover handover) {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(handover));
    changed_.notify_all();
  }
  std::vector<Handover> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Blocks without turning a main loop, so the handovers have to arrive on another thread. After
    // 10 seconds it returns whatever has come, and a missing handover fails the comparison instead
    // of hanging the test.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
    return received_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> received_;
};

// Reports a failed claim and returns null, so callers check the pointer before they use it.
std::unique_ptr<SingleInstance> claim(const TempFolder& folder, const std::string& id) {
  Result<std::unique_ptr<SingleInstance>> claimed = SingleInstance::claim(folder.path(), id);
  EXPECT_TRUE(claimed) << (claimed ? "" : claimed.error().message());
  return claimed ? std::move(claimed.value()) : nullptr;
}

// The socket file the running instance listens on (the only one in the folder).
std::filesystem::path socketIn(const TempFolder& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".sock") {
      return entry.path();
    }
  }
  return {};
}

// Sends raw bytes to the running instance and reports whether it acknowledged them.
bool sendRaw(const std::filesystem::path& socketPath, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy leaves out the last byte, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // Only a single byte of value 1 counts as an acknowledgement; a connection closed without an
  // answer reads as a refusal. Sending was shut down before this, so the listener sees the end of
  // a short message instead of waiting for more.
  char reply = 0;
  const bool acknowledged = ::recv(fd, &reply, 1, 0) == 1 && reply == 1;
  ::close(fd);
  return acknowledged;
}

// Puts the length in front as four bytes, highest first: 300 becomes 0, 0, 1, 44. The length is a
// separate argument so that a test can announce something other than what it sends.
std::string framed(const std::string& payload, std::size_t announced) {
  std::string bytes;
  bytes.push_back(static_cast<char>(announced >> 24));
  bytes.push_back(static_cast<char>(announced >> 16));
  bytes.push_back(static_cast<char>(announced >> 8));
  bytes.push_back(static_cast<char>(announced));
  return bytes + payload;
}

TEST(SingleInstanceTest, HandoverSurvivesEncoding) {
  const Handover handover{{"https://example.test/", "page.html", "ünïcode", ""}, "/home/me"};
  Result<Handover> decoded = decodeHandover(encodeHandover(handover));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value(), handover);
}

TEST(SingleInstanceTest, RefusesMalformedHandovers) {
  const char* cases[] = {
      "",
      "[]",
      R"({"arguments":[]})",
      R"({"workingFolder":"/"})",
      R"({"arguments":"a","workingFolder":"/"})",
      R"({"arguments":[1],"workingFolder":"/"})",
      R"({"arguments":[],"workingFolder":7})",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(decodeHandover(text)) << text;
  }
  // Well-formed and of the right types, so 5000 arguments are refused for their amount alone.
  std::string many = R"({"workingFolder":"/","arguments":[)";
  for (int i = 0; i < 5000; ++i) {
    many += i == 0 ? "\"a\"" : ",\"a\"";
  }
  EXPECT_FALSE(decodeHandover(many + "]}"));
}

TEST(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheFirst) {
  TempFolder folder;
  std::unique_ptr<SingleInstance> first = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(first && first->primary());
  Inbox inbox;
  first->listen([&](Handover handover) { inbox.put(std::move(handover)); }, ::getuid());

  std::unique_ptr<SingleInstance> second = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->primary());
  const Handover sent{{"https://example.test/"}, "/work"};
  ASSERT_TRUE(second->handOver(sent));
  EXPECT_EQ(inbox.waitFor(1), std::vector<Handover>{sent});

  struct stat info {};
  ASSERT_EQ(::stat(socketIn(folder).c_str(), &info), 0);
  // Only the owner may read or write the socket, so other users cannot connect through it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SingleInstanceTest, DifferentIdentifiersRunSideBySide) {
  TempFolder folder;
  std::unique_ptr<SingleInstance> browser = claim(folder, "com.quorrel.Pembrel");
  // One identifier is the beginning of the other, so this fails if they are told apart by anything
  // less than the whole text.
  std::unique_ptr<SingleInstance> other = claim(folder, "com.quorrel.Pembrel.0123abcd");
  ASSERT_TRUE(browser && other);
  EXPECT_TRUE(browser->primary());
  EXPECT_TRUE(other->primary());
}

TEST(SingleInstanceTest, TheNextRunTakesOverOnceTheFirstHasEnded) {
  TempFolder folder;
  // The claim ends at once, and with it the instance.
  claim(folder, "com.quorrel.Pembrel").reset();
  // The ended instance leaves nothing in the runtime folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  std::unique_ptr<SingleInstance> next = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->primary());
}

TEST(SingleInstanceTest, AStaleSocketFileIsReplaced) {
  TempFolder folder;
  std::filesystem::path socketPath;
  {
    // Claimed only to learn which path the identifier leads to; the socket file goes when this
    // block ends.
    std::unique_ptr<SingleInstance> earlier = claim(folder, "com.quorrel.Pembrel");
    ASSERT_TRUE(earlier);
    socketPath = socketIn(folder);
  }
  // A crashed run leaves its socket file behind, with nobody listening.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // bind creates the file and closing the descriptor does not remove it, which gives the same
  // state as a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(socketPath));

  std::unique_ptr<SingleInstance> next = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(next && next->primary());
  Inbox inbox;
  next->listen([&](Handover handover) { inbox.put(std::move(handover)); }, ::getuid());
  const std::string valid = encodeHandover({{"x"}, "/"});
  EXPECT_TRUE(sendRaw(socketPath, framed(valid, valid.size())));
}

TEST(SingleInstanceTest, RefusesAPeerOfAnotherUser) {
  TempFolder folder;
  std::unique_ptr<SingleInstance> first = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(first);
  Inbox inbox;
  // The listener expects another user, so this process is the stranger.
  first->listen([&](Handover handover) { inbox.put(std::move(handover)); }, ::getuid() + 1);
  std::unique_ptr<SingleInstance> second = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->handOver({{"https://example.test/"}, "/"}));
  EXPECT_EQ(inbox.size(), 0u);
}

TEST(SingleInstanceTest, RefusesOversizedAndMalformedMessagesAndKeepsServing) {
  TempFolder folder;
  std::unique_ptr<SingleInstance> first = claim(folder, "com.quorrel.Pembrel");
  ASSERT_TRUE(first);
  Inbox inbox;
  first->listen([&](Handover handover) { inbox.put(std::move(handover)); }, ::getuid());
  const std::filesystem::path socketPath = socketIn(folder);

  // Three different faults: a length one byte over the limit, a correct length around text that is
  // not JSON, and 50 bytes announced with only 6 sent. The valid message afterwards shows that
  // none of them stopped the listener.
  EXPECT_FALSE(sendRaw(socketPath, framed("{}", kMaxHandoverBytes + 1)));
  EXPECT_FALSE(sendRaw(socketPath, framed("not json", 8)));
  EXPECT_FALSE(sendRaw(socketPath, framed("{\"argu", 50)));  // ends early
  EXPECT_EQ(inbox.size(), 0u);

  const std::string valid = encodeHandover({{"after"}, "/"});
  EXPECT_TRUE(sendRaw(socketPath, framed(valid, valid.size())));
  EXPECT_EQ(inbox.waitFor(1).at(0).arguments, std::vector<std::string>{"after"});
}

TEST(SingleInstanceTest, UsesThePrivateRuntimeFolderOrAPrivateFallback) {
  TempFolder runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the pointer from getenv may no longer hold once the variable is changed.
  const std::string previous = saved ? saved : "";

  ::chmod(runtime.path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  Result<std::filesystem::path> chosen = instanceFolder();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.value(), runtime.path());

  // A runtime folder others may enter is not used.
  ::chmod(runtime.path().c_str(), 0755);
  chosen = instanceFolder();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.value(), "/tmp/pembrel-" + std::to_string(::getuid()));
  struct stat info {};
  // lstat looks at the path itself, so a symbolic link would not pass for the folder it points to.
  // The mask 077 demands that group and others have no rights at all.
  ASSERT_EQ(::lstat(chosen.value().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);

  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace pembrel::shell::gtk
