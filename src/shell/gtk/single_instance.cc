#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/glib_handles.h"

namespace pembrel::shell::gtk {

namespace {

constexpr std::uint8_t kAccepted = 1;
// How long either side waits for the other's bytes before it gives up.
constexpr std::chrono::seconds kPeerTimeout{5};
// How long a later launch retries while the running instance is still starting to listen.
constexpr std::chrono::seconds kConnectPatience{5};

Error systemError(const std::string& what) {
  return Error(what + ": " + std::strerror(errno) + ".");
}

// A folder that only this user can enter: ours, a real folder (no link), no access for others.
bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

void setTimeouts(int fd) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(kPeerTimeout.count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool peerIs(int fd, uid_t expected) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == expected;
}

std::ptrdiff_t sendWithoutSignal(int fd, const void* bytes, std::size_t size) {
  return ::send(fd, bytes, size, MSG_NOSIGNAL);
}

std::ptrdiff_t receive(int fd, void* bytes, std::size_t size) {
  return ::recv(fd, bytes, size, 0);
}

// Whole messages over the socket; a peer that stays silent past the time-outs fails them.
bool sendAll(int fd, const void* data, std::size_t size) {
  return writeAll(fd, {static_cast<const char*>(data), size}, sendWithoutSignal) == 0;
}

bool receiveAll(int fd, void* data, std::size_t size) {
  return readExactly(fd, data, size, receive) == 0;
}

Result<sockaddr_un> socketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return Error("The instance socket path \"" + text + "\" is too long.");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The identifier may be long and hold any characters; its digest names the files.
std::string fileStem(const std::string& id) {
  GCharPtr digest(
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, id.c_str(), static_cast<gssize>(id.size())));
  return "pembrel-" + std::string(digest.get()).substr(0, 32);
}

// Takes the lock file at `path` for the running instance: an open descriptor holding it, or an
// empty one when another process holds it. A file that an ending instance removed after it was
// opened here does not count, so two launches can never hold two different lock files.
Result<FileDescriptor> takeLock(const std::filesystem::path& path) {
  for (;;) {
    FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) {
      return systemError("Could not open " + path.native());
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        return systemError("Could not lock " + path.native());
      }
      return FileDescriptor();
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(lock.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return lock;
    }
  }
}

}  // namespace

Result<std::filesystem::path> instanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::path(runtime).is_absolute() &&
      isPrivateFolder(runtime)) {
    return std::filesystem::path(runtime);
  }
  const std::filesystem::path fallback = "/tmp/pembrel-" + std::to_string(::getuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return systemError("Could not create the folder " + fallback.native());
  }
  if (!isPrivateFolder(fallback)) {
    return Error("The folder " + fallback.native() +
                 " is not private to this user, so Pembrel cannot look for its running instance.");
  }
  return fallback;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& folder,
                                                              const std::string& id) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  const std::string stem = fileStem(id);
  instance->socketPath_ = folder / (stem + ".sock");
  instance->lockPath_ = folder / (stem + ".lock");
  Result<sockaddr_un> address = socketAddress(instance->socketPath_);
  if (!address) {
    return address.error();
  }
  const auto* raw = reinterpret_cast<const sockaddr*>(&address.value());
  // Another process may hold the lock and still be on its way to listening, or be ending and
  // about to remove its files: both settle within the patience.
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    Result<FileDescriptor> lock = takeLock(instance->lockPath_);
    if (!lock) {
      return lock.error();
    }
    if (lock.value().valid()) {
      // The running instance from now on. A socket file left by a crashed run is replaced.
      ::unlink(instance->socketPath_.c_str());
      FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (!listener.valid()) {
        return systemError("Could not create the instance socket");
      }
      if (::bind(listener.get(), raw, sizeof(sockaddr_un)) != 0 ||
          ::chmod(instance->socketPath_.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
        return systemError("Could not listen on " + instance->socketPath_.native());
      }
      instance->lock_ = std::move(lock.value());
      instance->listener_ = std::move(listener);
      return instance;
    }
    FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) {
      return systemError("Could not create the instance socket");
    }
    if (::connect(connection.get(), raw, sizeof(sockaddr_un)) == 0) {
      instance->server_ = std::move(connection);
      return instance;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return systemError("Pembrel is already running but does not answer");
    }
    g_usleep(50 * 1000);
  }
}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    wakeWrite_.reset();
    thread_.join();
  }
  if (listener_.valid()) {
    // Removed while the lock is still held: a launch that opened this lock file meanwhile finds
    // it gone once the lock is free, and opens the new one (takeLock).
    ::unlink(socketPath_.c_str());
    ::unlink(lockPath_.c_str());
  }
}

void SingleInstance::listen(std::function<void(Handover)> received, uid_t peer) {
  int pipe[2];
  if (!primary() || thread_.joinable() || ::pipe2(pipe, O_CLOEXEC) != 0) {
    return;
  }
  wakeRead_.reset(pipe[0]);
  wakeWrite_.reset(pipe[1]);
  thread_ = std::thread([this, received = std::move(received), peer] { serve(received, peer); });
}

void SingleInstance::serve(const std::function<void(Handover)>& received, uid_t peer) {
  for (;;) {
    pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (watched[1].revents != 0) {
      return;  // the write end was closed: the instance is going away
    }
    if ((watched[0].revents & POLLIN) != 0) {
      FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.valid()) {
        answer(connection, received, peer);
      }
    }
  }
}

void SingleInstance::answer(const FileDescriptor& connection,
                            const std::function<void(Handover)>& received, uid_t peer) {
  setTimeouts(connection.get());
  if (!peerIs(connection.get(), peer)) {
    return;
  }
  std::uint8_t prefix[4];
  if (!receiveAll(connection.get(), prefix, sizeof prefix)) {
    return;
  }
  const std::size_t length = (std::size_t{prefix[0]} << 24) | (std::size_t{prefix[1]} << 16) |
                             (std::size_t{prefix[2]} << 8) | std::size_t{prefix[3]};
  if (length > kMaxHandoverBytes) {
    return;
  }
  std::string text(length, '\0');
  if (!receiveAll(connection.get(), text.data(), length)) {
    return;
  }
  Result<Handover> handover = decodeHandover(text);
  if (!handover) {
    return;
  }
  received(std::move(handover.value()));
  sendAll(connection.get(), &kAccepted, 1);
}

Status SingleInstance::handOver(const Handover& handover) {
  const Error unanswered("Pembrel is already running but did not take this launch.");
  if (!server_.valid()) {
    return unanswered;
  }
  setTimeouts(server_.get());
  if (!peerIs(server_.get(), ::getuid())) {
    return Error("The running Pembrel belongs to another user.");
  }
  const std::string text = encodeHandover(handover);
  if (text.size() > kMaxHandoverBytes) {
    return Error("The command line is too long to hand to the running Pembrel.");
  }
  const std::uint8_t prefix[4] = {
      static_cast<std::uint8_t>(text.size() >> 24), static_cast<std::uint8_t>(text.size() >> 16),
      static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size())};
  std::uint8_t reply = 0;
  if (!sendAll(server_.get(), prefix, sizeof prefix) ||
      !sendAll(server_.get(), text.data(), text.size()) || !receiveAll(server_.get(), &reply, 1) ||
      reply != kAccepted) {
    return unanswered;
  }
  return {};
}

}  // namespace pembrel::shell::gtk
