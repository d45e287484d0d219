// Flushing and renaming with the Win32 calls.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <type_traits>

#include "base/windows_errors.h"
#include "extension/install_folder.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

namespace {

struct HandleClose {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

// Opens a file, or a folder with backup semantics, for writing so that it can be flushed; a
// link is opened as itself and never followed. Empty, with GetLastError set, on failure.
OwnedHandle openToFlush(const std::filesystem::path& path, DWORD flags) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace

Status flushFile(const std::filesystem::path& file) {
  const OwnedHandle handle = openToFlush(file, FILE_ATTRIBUTE_NORMAL);
  if (!handle || !::FlushFileBuffers(handle.get())) {
    return fileError("saved to the disk", file, posixErrorOf(::GetLastError()));
  }
  return {};
}

Status flushFolder(const std::filesystem::path& folder) {
  // NTFS flushes a folder opened this way; other file systems refuse and keep what their own
  // journal keeps, which no retry would change.
  if (const OwnedHandle handle = openToFlush(folder, FILE_FLAG_BACKUP_SEMANTICS)) {
    ::FlushFileBuffers(handle.get());
  }
  return {};
}

int renameFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    errno = posixErrorOf(::GetLastError());
    return -1;
  }
  return 0;
}

}  // namespace pembrel::extension
