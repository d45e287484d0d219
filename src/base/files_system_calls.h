#pragma once

// POSIX only: the Windows file helpers have no such seam.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace pembrel {

// The system calls that the lasting writes of base/files.h are made of (replacing a file,
// writing a private file, making private folders), behind one seam, so that a test can record
// them and work out what a power cut could leave on the disk. Each method does what the system
// call of the same name does; this class's own methods are the system's calls.
class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;
  // Also opens folders (O_DIRECTORY), to flush their entries.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual int mkstemps(char* pattern, int suffixLength);
  virtual ssize_t write(int fd, const void* bytes, std::size_t size);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
  virtual int mkdir(const char* path, mode_t mode);
};

// The calls the file helpers use: the system's, unless a test installed others.
FileSystemCalls& fileSystemCalls();
// For tests: routes the file helpers through `calls` (nullptr: the system's again). Install
// before the helpers run and keep `calls` alive while they may.
void useFileSystemCalls(FileSystemCalls* calls);

// Flushes the entries of `folder` (new, renamed and removed names) through the installed calls;
// 0 or the errno of the failure. A file system that cannot flush folders counts as done.
int syncFolder(const std::filesystem::path& folder);

}  // namespace pembrel
