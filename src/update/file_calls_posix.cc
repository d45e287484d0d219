// The updater's file calls on POSIX. Those that change what the disk holds go through the file
// helpers' seam (base/files_system_calls.h), where a test can watch them.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files_system_calls.h"
#include "update/file_calls.h"
#include "update/replace.h"

namespace pembrel::update {

int openForResume(const std::filesystem::path& file) {
  // Without O_TRUNC the bytes of an earlier attempt stay, which is what makes resuming possible.
  // O_NOFOLLOW checks the last path component; links in parent folders are still followed.
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

int openForReading(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

void adviseSequential(int fd) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int createNewFile(const std::filesystem::path& file) {
  // O_EXCL makes the existence check and the creation one step, so no other process can slip a
  // file in between.
  return fileSystemCalls().open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                0600);
}

int closeFile(int fd) {
  return fileSystemCalls().close(fd);
}

std::ptrdiff_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  // Leaves the descriptor's position alone. The result may be shorter than asked, and 0 means the
  // end of the file.
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

std::ptrdiff_t writeNext(int fd, const void* buffer, std::size_t size) {
  return fileSystemCalls().write(fd, buffer, size);
}

std::ptrdiff_t writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset) {
  return ::pwrite(fd, buffer, size, static_cast<off_t>(offset));
}

int truncateToEmpty(int fd) {
  // The descriptor's position does not move, so a later writeNext would continue at the old
  // position.
  return ::ftruncate(fd, 0);
}

int setMode(int fd, mode_t mode) {
  return fileSystemCalls().fchmod(fd, mode);
}

int syncFile(int fd) {
  return fileSystemCalls().fsync(fd);
}

void syncFolder(const std::filesystem::path& folder) {
  // The qualifier is needed: a plain syncFolder would name this function and call itself without
  // end.
  pembrel::syncFolder(folder);
}

int fileMode(const std::filesystem::path& file, mode_t& mode) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return -1;
  }
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes 0755.
  mode = info.st_mode & 07777;
  return 0;
}

int fileSize(int fd, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int removeFile(const std::filesystem::path& file) {
  return fileSystemCalls().unlink(file.c_str());
}

int renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return fileSystemCalls().rename(from.c_str(), to.c_str());
}

MappedFile::MappedFile(int fd, std::size_t size) : size_(size) {
  // A size of 0 is refused by mmap, so an empty file gives valid() == false. The view outlives the
  // closing of fd.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped != MAP_FAILED) {
    data_ = mapped;
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) {
    ::munmap(data_, size_);
  }
}

}  // namespace pembrel::update
