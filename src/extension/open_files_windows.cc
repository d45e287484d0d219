// Opening, creating and inspecting files on Windows. A symbolic link or junction is a reparse
// point: every open asks for the point itself and refuses it, which is what O_NOFOLLOW does
// elsewhere. Handles become C runtime descriptors (binary mode) so the portable code reads and
// writes them the same way; failures carry the errno a POSIX system would give.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/strings.h"
#include "base/windows_errors.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

namespace {

bool isReparsePoint(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A handle closed on every path out, unless handed to the C runtime.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) {
      ::CloseHandle(handle_);
    }
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// The status of an open handle in the C runtime's terms.
struct stat statusOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
  struct stat info {};
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      info.st_mode =
          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? S_IFDIR : S_IFREG;
      break;
    case FILE_TYPE_PIPE:
      info.st_mode = S_IFIFO;
      break;
    default:
      info.st_mode = S_IFCHR;
      break;
  }
  info.st_size = static_cast<off_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                    information.nFileSizeLow);
  return info;
}

// Opens `path` itself, never what a reparse point leads to, and refuses a reparse point.
Result<Handle> openItself(const std::filesystem::path& path, DWORD access, DWORD disposition,
                          std::string_view doing, BY_HANDLE_FILE_INFORMATION& information) {
  Handle handle(::CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    return fileError(doing, path, posixErrorOf(::GetLastError()));
  }
  if (!::GetFileInformationByHandle(handle.get(), &information)) {
    return fileError(doing, path, posixErrorOf(::GetLastError()));
  }
  if (isReparsePoint(information.dwFileAttributes)) {
    return fileError(doing, path, ELOOP);
  }
  return handle;
}

Result<FileDescriptor> descriptorOf(Handle& handle, int flags, const std::filesystem::path& path,
                                    std::string_view doing) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
  if (fd < 0) {
    return fileError(doing, path, errno);
  }
  handle.release();
  return FileDescriptor(fd, closeDescriptor);
}

Error folderError(const std::filesystem::path& folder, int error) {
  return Error("The folder " + quote(folder.string()) +
               " could not be created: " + std::generic_category().message(error) + ".");
}

}  // namespace

Status makeFolder(const std::filesystem::path& folder) {
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
    return folderError(folder, posixErrorOf(::GetLastError()));
  }
  return {};
}

Status makeFolders(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::filesystem::path folder = root;
  for (const std::filesystem::path& element : relative) {
    folder /= element;
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
      continue;
    }
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isReparsePoint(attributes)) {
      return folderError(folder, error == ERROR_ALREADY_EXISTS ? ENOTDIR : posixErrorOf(error));
    }
  }
  return {};
}

Result<FileDescriptor> createFile(const std::filesystem::path& path, bool mustBeNew) {
  BY_HANDLE_FILE_INFORMATION information{};
  Result<Handle> handle =
      openItself(path, GENERIC_WRITE, mustBeNew ? CREATE_NEW : OPEN_ALWAYS, "created", information);
  if (!handle) {
    return handle.error();
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fileError("created", path, EISDIR);
  }
  // Truncated only now that it is known to be the file itself.
  if (!mustBeNew && !::SetEndOfFile(handle.value().get())) {
    return fileError("created", path, posixErrorOf(::GetLastError()));
  }
  return descriptorOf(handle.value(), _O_WRONLY, path, "created");
}

ssize_t writeSome(int fd, const void* bytes, std::size_t size) {
  // The C runtime writes at most INT_MAX bytes at once; the caller writes the rest after.
  return ::_write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

int closeDescriptor(int fd) {
  return ::_close(fd);
}

Result<FileDescriptor> openForReading(const std::filesystem::path& path, struct stat& info) {
  BY_HANDLE_FILE_INFORMATION information{};
  Result<Handle> handle = openItself(path, GENERIC_READ, OPEN_EXISTING, "read", information);
  if (!handle) {
    return handle.error();
  }
  info = statusOf(handle.value().get(), information);
  return descriptorOf(handle.value(), _O_RDONLY, path, "read");
}

Result<struct stat> linkStatus(const std::filesystem::path& path) {
  // Opened for no access at all: only the entry's own information is read.
  Handle handle(::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &information)) {
    return fileError("read", path, posixErrorOf(::GetLastError()));
  }
  struct stat info = statusOf(handle.get(), information);
  if (isReparsePoint(information.dwFileAttributes)) {
    info.st_mode = S_IFLNK;
    info.st_size = 0;
  }
  return info;
}

Status makeOwnerExecutable(const FileDescriptor&, const std::filesystem::path&) {
  // Windows runs a program by its name (.exe), not by a permission bit.
  return {};
}

}  // namespace pembrel::extension
