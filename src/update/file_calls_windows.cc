// The updater's file calls on Windows: handles from the Win32 API where POSIX has a flag the C
// runtime lacks (no following of links, positioned reads and writes, renaming over a file),
// turned into C runtime descriptors. A running program can be renamed but not deleted or
// replaced, so an update moves it aside, and its old copy may stay behind until the next update
// removes it.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "base/windows_errors.h"
#include "extension/install_folder.h"
#include "update/file_calls.h"
#include "update/replace.h"

namespace pembrel::update {

namespace {

int failWith(DWORD code) {
  errno = posixErrorOf(code);
  return -1;
}

// The descriptor that owns `handle`, or -1 with errno set; the handle is closed on failure.
int descriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    return failWith(::GetLastError());
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
  }
  return fd;
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

DWORD chunk(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

int openForResume(const std::filesystem::path& file) {
  HANDLE handle =
      ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failWith(::GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(handle);
    errno = ELOOP;
    return -1;
  }
  return descriptorOf(handle, _O_RDWR);
}

int openForReading(const std::filesystem::path& file) {
  return descriptorOf(
      ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
      _O_RDONLY);
}

void adviseSequential(int) {
  // Given when the file is opened (FILE_FLAG_SEQUENTIAL_SCAN).
}

int createNewFile(const std::filesystem::path& file) {
  // CREATE_NEW fails on anything already there, a link included.
  return descriptorOf(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr),
                      _O_WRONLY);
}

int closeFile(int fd) {
  return ::_close(fd);
}

std::ptrdiff_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED position = at(offset);
  DWORD got = 0;
  if (!::ReadFile(handleOf(fd), buffer, chunk(size), &got, &position)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : failWith(error);
  }
  return got;
}

std::ptrdiff_t writeNext(int fd, const void* buffer, std::size_t size) {
  return ::_write(fd, buffer, static_cast<unsigned>(chunk(size)));
}

std::ptrdiff_t writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED position = at(offset);
  DWORD written = 0;
  if (!::WriteFile(handleOf(fd), buffer, chunk(size), &written, &position)) {
    return failWith(::GetLastError());
  }
  return written;
}

int truncateToEmpty(int fd) {
  if (const errno_t failed = ::_chsize_s(fd, 0); failed != 0) {
    errno = failed;
    return -1;
  }
  return 0;
}

int setMode(int, mode_t) {
  return 0;
}

int syncFile(int fd) {
  return ::_commit(fd);
}

void syncFolder(const std::filesystem::path& folder) {
  // Where the file system cannot flush a folder, nothing more can be done.
  (void)extension::flushFolder(folder);
}

int fileMode(const std::filesystem::path& file, mode_t& mode) {
  struct _stat64 info {};
  if (::_wstat64(file.c_str(), &info) != 0) {
    return -1;
  }
  mode = info.st_mode & 0777;
  return 0;
}

int fileSize(int fd, std::uint64_t& size) {
  LARGE_INTEGER bytes{};
  if (!::GetFileSizeEx(handleOf(fd), &bytes)) {
    return failWith(::GetLastError());
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return 0;
}

int removeFile(const std::filesystem::path& file) {
  return ::DeleteFileW(file.c_str()) ? 0 : failWith(::GetLastError());
}

int renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : failWith(::GetLastError());
}

MappedFile::MappedFile(int fd, std::size_t size) : size_(size) {
  mapping_ = ::CreateFileMappingW(handleOf(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping_ == nullptr) {
    failWith(::GetLastError());
    return;
  }
  data_ = ::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, size);
  if (data_ == nullptr) {
    failWith(::GetLastError());
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) {
    ::UnmapViewOfFile(data_);
  }
  if (mapping_ != nullptr) {
    ::CloseHandle(mapping_);
  }
}

}  // namespace pembrel::update
