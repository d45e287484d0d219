#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one owner of a system file descriptor, and whole reads and writes that survive short
// transfers and signals. Descriptors are the C runtime's on every platform.
namespace pembrel {

// How a descriptor is closed, read or written: the system's calls unless a caller routes them
// elsewhere (a socket's send without SIGPIPE, a test's recording seam). Each returns what the
// system call does: a count or 0, or -1 with errno set.
using CloseCall = int (*)(int fd);
using ReadCall = std::ptrdiff_t (*)(int fd, void* bytes, std::size_t size);
using WriteCall = std::ptrdiff_t (*)(int fd, const void* bytes, std::size_t size);

int systemClose(int fd);
std::ptrdiff_t systemRead(int fd, void* bytes, std::size_t size);
std::ptrdiff_t systemWrite(int fd, const void* bytes, std::size_t size);

// An open file descriptor, closed when it goes away unless close() was called first.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd, CloseCall closeCall = systemClose) : fd_(fd), close_(closeCall) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);
  // Closes now: 0, or the errno of close(), which for a written file is the last word on
  // whether the bytes were kept.
  int close();

 private:
  int fd_ = -1;
  CloseCall close_ = systemClose;
};

// One read of at most `size` bytes, repeated when a signal interrupted it: the count, 0 at the
// end of the data, or -1 with errno set.
std::ptrdiff_t readSome(int fd, void* bytes, std::size_t size, ReadCall read = systemRead);

// Reads exactly `size` bytes: 0, the errno of the failure, or EPIPE when the data ended first.
int readExactly(int fd, void* bytes, std::size_t size, ReadCall read = systemRead);

// Appends everything up to the end of the data to `out`: 0 or the errno of the failure.
int readToEnd(int fd, std::string& out, ReadCall read = systemRead);

// Writes all of `bytes`, going on after short and interrupted writes: 0, the errno of the
// failure, or EIO when a write took nothing.
int writeAll(int fd, std::string_view bytes, WriteCall write = systemWrite);

}  // namespace pembrel
