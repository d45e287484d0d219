// Opening, creating and inspecting files with the POSIX calls: O_NOFOLLOW keeps every link out.
// What changes the disk goes through the file helpers' seam.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/files_system_calls.h"
#include "base/strings.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

Status makeFolder(const std::filesystem::path& folder) {
  if (fileSystemCalls().mkdir(folder.c_str(), 0700) != 0) {
    return Error("The folder " + quote(folder.string()) +
                 " could not be created: " + std::generic_category().message(errno) + ".");
  }
  return {};
}

// Works from the left, one mkdir per element: root "/a" with relative "b/c" makes "/a/b", then
// "/a/b/c". An empty `relative` makes nothing, and folders made before a failure stay on the disk.
Status makeFolders(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::filesystem::path folder = root;
  for (const std::filesystem::path& element : relative) {
    folder /= element;
    if (fileSystemCalls().mkdir(folder.c_str(), 0700) == 0) {
      continue;
    }
    // Saved at once, because the lstat below may overwrite errno.
    const int error = errno;
    struct stat info {};
    // An entry that exists is accepted only if it is a real folder. lstat does not follow a link
    // in the last element, so even a link to a folder ends here, reported as ENOTDIR.
    if (error != EEXIST || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Error("The folder " + quote(folder.string()) + " could not be created: " +
                   std::generic_category().message(error == EEXIST ? ENOTDIR : error) + ".");
    }
  }
  return {};
}

Result<FileDescriptor> createFile(const std::filesystem::path& path, bool mustBeNew) {
  // O_NOFOLLOW covers only the last element of the path; links in the folders above it are still
  // followed.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mustBeNew ? O_EXCL : O_TRUNC);
  const int fd = fileSystemCalls().open(path.c_str(), flags, 0600);
  if (fd < 0) {
    return fileError("created", path, errno);
  }
  // Paired with closeDescriptor so that the close, like the open, passes through the seam.
  return FileDescriptor(fd, closeDescriptor);
}

ssize_t writeSome(int fd, const void* bytes, std::size_t size) {
  return fileSystemCalls().write(fd, bytes, size);
}

int closeDescriptor(int fd) {
  return fileSystemCalls().close(fd);
}

Result<FileDescriptor> openForReading(const std::filesystem::path& path, struct stat& info) {
  // Non-blocking, so that a pipe put in place of a file cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return fileError("read", path, errno);
  }
  FileDescriptor file(fd);
  // Asks the descriptor, not the path, so `info` describes the very file that was opened even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    return fileError("read", path, errno);
  }
  return file;
}

Result<struct stat> linkStatus(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return fileError("read", path, errno);
  }
  return info;
}

Status makeOwnerExecutable(const FileDescriptor& file, const std::filesystem::path& path) {
  // Sets the mode to exactly 0700; unlike the mode given to open, fchmod is not narrowed by the
  // umask.
  if (::fchmod(file.get(), S_IRWXU) != 0) {
    return fileError("made executable", path, errno);
  }
  return {};
}

}  // namespace pembrel::extension
