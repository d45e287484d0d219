// The file helpers on Windows. A user's data folder there is already private by its inherited
// access list, so "owner-only" needs no extra step; what matters is the same atomic replace.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "base/files.h"
#include "base/id.h"
#include "base/wide_text.h"

namespace pembrel {

namespace fs = std::filesystem;

namespace {

// One shared instance: systemError wraps it and isNotFound looks for it, so both must use this
// same object.
const Error& notFound() {
  static const Error error("the file does not exist");
  return error;
}

Error systemError(const std::string& action, const fs::path& path, DWORD code) {
  // A missing parent folder counts as "not found" just like a missing file.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return Error::wrap(action + " " + path.string() + ": %w", notFound());
  }
  return Error(action + " " + path.string() + ": " + systemMessage(code));
}

// Closes a file handle on every path out of a function.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) {
      ::CloseHandle(handle_);
    }
  }
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that value also marks a
  // handle already closed.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now and reports the system error, or 0; the destructor then has nothing left to do.
  DWORD close() {
    // The error code is read before anything else can overwrite it, and the handle is given up
    // even when closing failed, so it is not closed twice.
    const DWORD result = ::CloseHandle(handle_) ? 0 : ::GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return result;
  }

 private:
  HANDLE handle_;
};

DWORD writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large contents go out in pieces: 2.5 GiB is offered as 1,
    // 1 and 0.5 GiB. Each round drops only what was actually written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

// Share mode 0 keeps others from opening the file until this handle is closed. The disposition
// decides what happens when the name already exists.
HANDLE createForWriting(const fs::path& path, DWORD disposition) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

Status makePrivateFolder(const fs::path& folder) {
  for (const fs::path& missing : missingFolders(folder)) {
    // Parents come first in the list, so each folder is created inside an existing one.
    // ERROR_ALREADY_EXISTS is accepted because another process may have created it since the list
    // was made.
    if (!::CreateDirectoryW(missing.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return systemError("Could not create the folder", missing, ::GetLastError());
    }
  }
  std::error_code code;
  // An existing name may belong to a file, which missingFolders leaves out of its list and the
  // loop accepts, so the kind is checked here.
  if (!fs::is_directory(folder, code)) {
    return Error("Could not create the folder " + folder.string() + ": a file is in the way");
  }
  return {};
}

Result<std::string> readFile(const fs::path& path) {
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return systemError("Could not read", path, ::GetLastError());
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
      return systemError("Could not read", path, ::GetLastError());
    }
    // A successful read of zero bytes is the end of the file.
    if (count == 0) {
      break;
    }
    bytes.append(buffer, count);
  }
  return bytes;
}

bool isNotFound(const Error& error) {
  return error.is(notFound());
}

Status replaceFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
  const fs::path folder = path.parent_path();
  // The temporary file sits in the target's own folder so that the final step is a rename rather
  // than a copy between volumes. CREATE_NEW refuses a name that is already taken instead of
  // overwriting it.
  const fs::path temporary = folder / (".pembrel-" + newID() + ".tmp");
  FileHandle file(createForWriting(temporary, CREATE_NEW));
  if (!file.valid()) {
    return systemError("Could not create a temporary file in", folder, ::GetLastError());
  }
  DWORD failure = writeAll(file.get(), bytes);
  // The content is flushed before the rename, so that the final name does not reach the disk ahead
  // of its bytes.
  if (failure == 0 && durability == Durability::Flushed && !::FlushFileBuffers(file.get())) {
    failure = ::GetLastError();
  }
  // The handle must be closed before the move, since it shares access with nobody. A close error
  // counts only if nothing failed earlier, so the first cause is the one reported.
  if (const DWORD closed = file.close(); closed != 0 && failure == 0) {
    failure = closed;
  }
  const DWORD moveFlags =
      MOVEFILE_REPLACE_EXISTING | (durability == Durability::Flushed ? MOVEFILE_WRITE_THROUGH : 0);
  if (failure == 0 && !::MoveFileExW(temporary.c_str(), path.c_str(), moveFlags)) {
    failure = ::GetLastError();
  }
  // The code was saved in failure beforehand, so the clean-up call cannot replace the error that
  // is reported.
  if (failure != 0) {
    ::DeleteFileW(temporary.c_str());
    return systemError("Could not write", path, failure);
  }
  return {};
}

Status writePrivateFile(const fs::path& path, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file at once, so a later write failure does not bring the
  // old content back, unlike in replaceFileAtomically.
  FileHandle file(createForWriting(path, CREATE_ALWAYS));
  if (!file.valid()) {
    return systemError("Could not write", path, ::GetLastError());
  }
  DWORD failure = writeAll(file.get(), bytes);
  if (const DWORD closed = file.close(); closed != 0 && failure == 0) {
    failure = closed;
  }
  if (failure != 0) {
    return systemError("Could not write", path, failure);
  }
  return {};
}

fs::path homeFolder() {
  // An empty variable is treated like an unset one.
  if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile != nullptr && *profile) {
    return profile;
  }
  return {};
}

}  // namespace pembrel
