#include "base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pembrel {

namespace fs = std::filesystem;

namespace {

const Error& notFound() {
  static const Error error("the file does not exist");
  return error;
}

Error systemError(const std::string& action, const fs::path& path, int code) {
  if (code == ENOENT) {
    return Error::wrap(action + " " + path.string() + ": %w", notFound());
  }
  return Error(action + " " + path.string() + ": " + std::strerror(code));
}

// Closes a file descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now and reports the result; the destructor then has nothing left to do.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Makes a finished rename durable: the folder's entry must reach the disk too.
void syncFolder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (fd.get() >= 0) {
    ::fsync(fd.get());
  }
}

}  // namespace

Status makePrivateFolder(const fs::path& folder) {
  for (const fs::path& missing : missingFolders(folder)) {
    if (::mkdir(missing.c_str(), 0700) != 0 && errno != EEXIST) {
      return systemError("Could not create the folder", missing, errno);
    }
  }
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    return Error("Could not create the folder " + folder.string() + ": a file is in the way");
  }
  return {};
}

Result<std::string> readFile(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return systemError("Could not read", path, errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return systemError("Could not read", path, errno);
    }
    if (count == 0) {
      break;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  return bytes;
}

bool isNotFound(const Error& error) {
  return error.is(notFound());
}

Status replaceFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
  const fs::path folder = path.parent_path();
  std::string pattern = (folder / ".pembrel-XXXXXX.tmp").string();
  FileDescriptor fd(::mkstemps(pattern.data(), 4));
  if (fd.get() < 0) {
    return systemError("Could not create a temporary file in", folder, errno);
  }
  const fs::path temporary = pattern;

  int failure = writeAll(fd.get(), bytes);
  if (failure == 0 && durability == Durability::Flushed && ::fsync(fd.get()) != 0) {
    failure = errno;
  }
  if (fd.close() != 0 && failure == 0) {
    failure = errno;
  }
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return systemError("Could not write", path, failure);
  }
  if (durability == Durability::Flushed) {
    syncFolder(folder);
  }
  return {};
}

Status writePrivateFile(const fs::path& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return systemError("Could not write", path, errno);
  }
  int failure = ::fchmod(fd.get(), 0600) != 0 ? errno : 0;
  if (failure == 0) {
    failure = writeAll(fd.get(), bytes);
  }
  if (fd.close() != 0 && failure == 0) {
    failure = errno;
  }
  if (failure != 0) {
    return systemError("Could not write", path, failure);
  }
  return {};
}

fs::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
    return entry->pw_dir;
  }
  return {};
}

}  // namespace pembrel
