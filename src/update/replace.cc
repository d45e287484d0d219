#include "update/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pembrel::update {

namespace {

constexpr std::size_t kCopyBytes = 1 << 20;

std::string reason() {
  return std::strerror(errno);
}

// ".name.new", ".name.old" beside the target.
std::filesystem::path sibling(const std::filesystem::path& target, const char* suffix) {
  return target.parent_path() / ("." + target.filename().string() + suffix);
}

Error writeError(const std::filesystem::path& file) {
  return Error("The update could not be written to " + file.string() + ": " + reason() + ".");
}

// Copies the whole of `source` into `fd` from the start.
bool copyAll(int source, int fd) {
  std::vector<char> buffer(kCopyBytes);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(source, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return got == 0;
    }
    for (ssize_t written = 0; written < got;) {
      const ssize_t count =
          ::write(fd, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return false;
      }
      written += count;
    }
    at += got;
  }
}

// The new content beside the target, with the target's permission bits, on disk.
Status writeNewFile(const std::filesystem::path& file, int source, mode_t mode) {
  ::unlink(file.c_str());  // a leftover of an attempt that was cut short
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return writeError(file);
  }
  const bool written = copyAll(source, fd) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const Error failure = writeError(file);
  if (::close(fd) != 0 || !written) {
    ::unlink(file.c_str());
    return failure;
  }
  return {};
}

// The renames themselves reach the disk only when the folder does.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

int renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str());
}

std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path& target, int source,
                                          const ContentCheck& check, const Rename& rename) {
  if (Status checked = check(source); !checked) {
    return ReplaceFailure{checked.error(), std::nullopt};
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    return ReplaceFailure{
        Error("The program file " + target.string() + " could not be read: " + reason() + "."),
        std::nullopt};
  }
  const std::filesystem::path newFile = sibling(target, ".new");
  const std::filesystem::path oldFile = sibling(target, ".old");
  if (Status written = writeNewFile(newFile, source, info.st_mode & 07777); !written) {
    return ReplaceFailure{written.error(), std::nullopt};
  }
  ::unlink(oldFile.c_str());  // left by an earlier update that could not delete it
  if (rename(target, oldFile) != 0) {
    const Error failure("The program file " + target.string() +
                        " could not be moved aside: " + reason() + ".");
    ::unlink(newFile.c_str());
    return ReplaceFailure{failure, std::nullopt};
  }
  if (rename(newFile, target) != 0) {
    ReplaceFailure failure{
        Error("The new program could not take the name " + target.string() + ": " + reason() + "."),
        std::nullopt};
    if (rename(oldFile, target) != 0) {
      failure.rollback = Error("The previous program could not be put back as " + target.string() +
                               ": " + reason() + ".");
    } else {
      ::unlink(newFile.c_str());
    }
    syncFolder(target.parent_path());
    return failure;
  }
  // Already hidden by its leading dot when it cannot be deleted.
  ::unlink(oldFile.c_str());
  syncFolder(target.parent_path());
  return std::nullopt;
}

}  // namespace pembrel::update
