#include "update/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "update/file_calls.h"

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
  for (std::uint64_t at = 0;;) {
    const std::ptrdiff_t got = readAt(source, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return got == 0;
    }
    for (std::ptrdiff_t written = 0; written < got;) {
      const auto count =
          writeNext(fd, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return false;
      }
      written += count;
    }
    at += static_cast<std::uint64_t>(got);
  }
}

// The new content beside the target, with the target's permission bits, on disk.
Status writeNewFile(const std::filesystem::path& file, int source, mode_t mode) {
  removeFile(file);  // a leftover of an attempt that was cut short
  const int fd = createNewFile(file);
  if (fd < 0) {
    return writeError(file);
  }
  const bool written = copyAll(source, fd) && setMode(fd, mode) == 0 && syncFile(fd) == 0;
  const Error failure = writeError(file);
  if (closeFile(fd) != 0 || !written) {
    removeFile(file);
    return failure;
  }
  return {};
}

// The new file takes the program's name in one rename: on this system a running program's file
// can be replaced, and its process keeps the old one. A power cut finds the old or the new
// program under the name, never neither.
std::optional<ReplaceFailure> renameOver(const std::filesystem::path& target,
                                         const std::filesystem::path& newFile,
                                         const Rename& rename) {
  if (rename(newFile, target) != 0) {
    const Error failure("The new program could not take the name " + target.string() + ": " +
                        reason() + ".");
    removeFile(newFile);
    return ReplaceFailure{failure, std::nullopt};
  }
  syncFolder(target.parent_path());
  return std::nullopt;
}

// A running program's file cannot be replaced or deleted here, only renamed: it is moved aside
// first and the new file takes its name. Both renames reach the disk before the old file is
// deleted; a power cut between them is mended by RecoverReplacement.
std::optional<ReplaceFailure> moveAsideAndRename(const std::filesystem::path& target,
                                                 const std::filesystem::path& newFile,
                                                 const std::filesystem::path& oldFile,
                                                 const Rename& rename) {
  removeFile(oldFile);  // left by an earlier update that could not delete it
  if (rename(target, oldFile) != 0) {
    const Error failure("The program file " + target.string() +
                        " could not be moved aside: " + reason() + ".");
    removeFile(newFile);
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
      removeFile(newFile);
    }
    syncFolder(target.parent_path());
    return failure;
  }
  syncFolder(target.parent_path());
  // Already hidden by its leading dot when it cannot be deleted (the running program's).
  removeFile(oldFile);
  return std::nullopt;
}

}  // namespace

void RecoverReplacement(const std::filesystem::path& target, const Rename& rename) {
  mode_t mode = 0;
  const std::filesystem::path oldFile = sibling(target, ".old");
  if (fileMode(target, mode) != 0 && errno == ENOENT && fileMode(oldFile, mode) == 0 &&
      rename(oldFile, target) == 0) {
    syncFolder(target.parent_path());
  }
}

std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path& target, int source,
                                          const ContentCheck& check, const Rename& rename) {
  if (Status checked = check(source); !checked) {
    return ReplaceFailure{checked.error(), std::nullopt};
  }
  RecoverReplacement(target, rename);
  mode_t mode = 0;
  if (fileMode(target, mode) != 0) {
    return ReplaceFailure{
        Error("The program file " + target.string() + " could not be read: " + reason() + "."),
        std::nullopt};
  }
  const std::filesystem::path newFile = sibling(target, ".new");
  if (Status written = writeNewFile(newFile, source, mode); !written) {
    return ReplaceFailure{written.error(), std::nullopt};
  }
  // Both ways are compiled on every platform, so each stays checked where it is not used.
  if (kRunningProgramCanBeReplaced) {
    return renameOver(target, newFile, rename);
  } else {
    return moveAsideAndRename(target, newFile, sibling(target, ".old"), rename);
  }
}

}  // namespace pembrel::update
