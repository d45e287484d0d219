#include "base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_descriptor.h"
#include "base/files_system_calls.h"

namespace pembrel {

namespace fs = std::filesystem;

int FileSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int FileSystemCalls::mkstemps(char* pattern, int suffixLength) {
  return ::mkstemps(pattern, suffixLength);
}
ssize_t FileSystemCalls::write(int fd, const void* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}
int FileSystemCalls::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileSystemCalls::fsync(int fd) {
  return ::fsync(fd);
}
int FileSystemCalls::close(int fd) {
  return ::close(fd);
}
int FileSystemCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileSystemCalls::unlink(const char* path) {
  return ::unlink(path);
}
int FileSystemCalls::mkdir(const char* path, mode_t mode) {
  return ::mkdir(path, mode);
}

namespace {

FileSystemCalls systemCalls;
std::atomic<FileSystemCalls*> installedCalls{&systemCalls};

}  // namespace

FileSystemCalls& fileSystemCalls() {
  return *installedCalls.load();
}

void useFileSystemCalls(FileSystemCalls* calls) {
  installedCalls.store(calls != nullptr ? calls : &systemCalls);
}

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

// The lasting writes open, write and close through the seam, so that a test sees every call.
int closeThroughSeam(int fd) {
  return fileSystemCalls().close(fd);
}

std::ptrdiff_t writeThroughSeam(int fd, const void* bytes, std::size_t size) {
  return fileSystemCalls().write(fd, bytes, size);
}

FileDescriptor openThroughSeam(const char* path, int flags, mode_t mode) {
  return FileDescriptor(fileSystemCalls().open(path, flags, mode), closeThroughSeam);
}

}  // namespace

// A new, renamed or removed entry of a folder reaches the disk only when the folder is flushed
// too; until then a power cut may take it back.
int syncFolder(const fs::path& folder) {
  const FileDescriptor fd =
      openThroughSeam(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (!fd.valid()) {
    return errno;
  }
  // EINVAL: a file system that cannot flush folders, which keeps nothing more by trying.
  if (fileSystemCalls().fsync(fd.get()) != 0 && errno != EINVAL) {
    return errno;
  }
  return 0;
}

Status makePrivateFolder(const fs::path& folder) {
  for (const fs::path& missing : missingFolders(folder)) {
    if (fileSystemCalls().mkdir(missing.c_str(), 0700) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      return systemError("Could not create the folder", missing, errno);
    }
    // Files saved in the new folder must not vanish with it in a power cut.
    if (const int failure = syncFolder(missing.parent_path()); failure != 0) {
      return systemError("Could not create the folder", missing, failure);
    }
  }
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    return Error("Could not create the folder " + folder.string() + ": a file is in the way");
  }
  return {};
}

Result<std::string> readFile(const fs::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return systemError("Could not read", path, errno);
  }
  std::string bytes;
  if (const int failure = readToEnd(fd.get(), bytes); failure != 0) {
    return systemError("Could not read", path, failure);
  }
  return bytes;
}

bool isNotFound(const Error& error) {
  return error.is(notFound());
}

Status replaceFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
  const fs::path folder = path.parent_path();
  std::string pattern = (folder / ".pembrel-XXXXXX.tmp").string();
  FileDescriptor fd(fileSystemCalls().mkstemps(pattern.data(), 4), closeThroughSeam);
  if (!fd.valid()) {
    return systemError("Could not create a temporary file in", folder, errno);
  }
  const fs::path temporary = pattern;

  // The content must be on the disk before the new name is: otherwise a power cut after the
  // rename could leave the name on an empty or partly written file.
  int failure = writeAll(fd.get(), bytes, writeThroughSeam);
  if (failure == 0 && durability == Durability::Flushed && fileSystemCalls().fsync(fd.get()) != 0) {
    failure = errno;
  }
  if (const int closed = fd.close(); closed != 0 && failure == 0) {
    failure = closed;
  }
  if (failure == 0 && fileSystemCalls().rename(temporary.c_str(), path.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    fileSystemCalls().unlink(temporary.c_str());
    return systemError("Could not write", path, failure);
  }
  // Only a flushed folder keeps the rename; a caller told of success may rely on it.
  if (durability == Durability::Flushed) {
    if (const int synced = syncFolder(folder); synced != 0) {
      return systemError("Could not write", path, synced);
    }
  }
  return {};
}

Status writePrivateFile(const fs::path& path, std::string_view bytes) {
  FileDescriptor fd = openThroughSeam(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (!fd.valid()) {
    return systemError("Could not write", path, errno);
  }
  int failure = fileSystemCalls().fchmod(fd.get(), 0600) != 0 ? errno : 0;
  if (failure == 0) {
    failure = writeAll(fd.get(), bytes, writeThroughSeam);
  }
  if (const int closed = fd.close(); closed != 0 && failure == 0) {
    failure = closed;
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
