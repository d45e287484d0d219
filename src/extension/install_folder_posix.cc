// Flushing and renaming with the POSIX calls, through the file helpers' seam.
#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "base/files_system_calls.h"
#include "base/strings.h"
#include "extension/install_folder.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

// O_NOFOLLOW makes the open fail if the last path element is a symbolic link, and read access is
// enough for fsync. The explicit close lets a failure at that point reach the caller.
Status flushFile(const std::filesystem::path& file) {
  FileDescriptor fd(fileSystemCalls().open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0),
                    closeDescriptor);
  if (fd.get() < 0 || fileSystemCalls().fsync(fd.get()) != 0) {
    return fileError("saved to the disk", file, errno);
  }
  return closeFile(fd, file);
}

Status flushFolder(const std::filesystem::path& folder) {
  // The failure comes back as an error number, so the message does not depend on errno.
  if (const int failure = syncFolder(folder); failure != 0) {
    return Error("The folder " + quote(folder.string()) + " could not be saved to the disk: " +
                 std::generic_category().message(failure) + ".");
  }
  return {};
}

// The result and errno pass through untouched, because MoveIntoPlace builds its message from
// errno.
int renameFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  return fileSystemCalls().rename(from.c_str(), to.c_str());
}

}  // namespace pembrel::extension
