/*
 * Wraps the close, read and write calls so that one object owns a descriptor and callers see whole
 * transfers. FileDescriptor uses -1 for holding nothing and carries the close call that belongs to
 * its descriptor. readExactly and readToEnd loop over readSome, which hides interrupted reads,
 * while writeAll does its own retrying.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pembrel {

int systemClose(int fd) {
  return ::close(fd);
}

std::ptrdiff_t systemRead(int fd, void* bytes, std::size_t size) {
  // A larger request becomes a short one: asking for 3 GiB reads at most 1 GiB (1u << 30), and
  // looping callers fetch the rest.
  return ::read(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

std::ptrdiff_t systemWrite(int fd, const void* bytes, std::size_t size) {
  return ::write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), close_(other.close_) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The old descriptor must go through its own close call, so close_ is replaced only
    // afterwards.
    reset(std::exchange(other.fd_, -1));
    close_ = other.close_;
  }
  return *this;
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) {
    close_(fd_);
  }
  fd_ = fd;
}

int FileDescriptor::close() {
  // fd_ is emptied before the call, so even after a failed close the destructor does not close the
  // same number again.
  const int result = close_(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

std::ptrdiff_t readSome(int fd, void* bytes, std::size_t size, ReadCall read) {
  for (;;) {
    const std::ptrdiff_t count = read(fd, bytes, size);
    if (count >= 0 || errno != EINTR) {
      return count;
    }
  }
}

int readExactly(int fd, void* bytes, std::size_t size, ReadCall read) {
  auto* at = static_cast<char*>(bytes);
  while (size > 0) {
    const std::ptrdiff_t count = readSome(fd, at, size, read);
    if (count < 0) {
      return errno;
    }
    if (count == 0) {
      return EPIPE;
    }
    at += count;
    size -= static_cast<std::size_t>(count);
  }
  return 0;
}

// On failure, the bytes appended by earlier rounds stay in out.
int readToEnd(int fd, std::string& out, ReadCall read) {
  char buffer[65536];
  for (;;) {
    const std::ptrdiff_t count = readSome(fd, buffer, sizeof buffer, read);
    if (count < 0) {
      return errno;
    }
    if (count == 0) {
      return 0;
    }
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

int writeAll(int fd, std::string_view bytes, WriteCall write) {
  while (!bytes.empty()) {
    const std::ptrdiff_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (count == 0) {
      // Retrying after a zero count could loop forever, as nothing was consumed.
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

}  // namespace pembrel
