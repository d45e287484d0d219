#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// The descriptor and file calls of updating that differ between POSIX and Windows' C runtime.
// Descriptors are the C runtime's on both; a failure returns -1 (or false) and leaves errno set,
// so callers word their messages the same way everywhere.
namespace pembrel::update {

// (renameFile of replace.h is one of them too.)

// Whether a running program's file can be replaced by renaming another file onto its name.
#ifdef _WIN32
inline constexpr bool kRunningProgramCanBeReplaced = false;
#else
inline constexpr bool kRunningProgramCanBeReplaced = true;
#endif

// Opens for reading and writing, created with mode 0644 when missing; a link is refused.
int openForResume(const std::filesystem::path& file);
// Opens for reading.
int openForReading(const std::filesystem::path& file);
// Tells the system the file will be read from start to end once (a hint; nothing to fail).
void adviseSequential(int fd);
// Creates a new file (an existing one or a link is refused) for writing with mode 0600.
int createNewFile(const std::filesystem::path& file);
int closeFile(int fd);

std::ptrdiff_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// Writes at the descriptor's position and moves it on.
std::ptrdiff_t writeNext(int fd, const void* buffer, std::size_t size);
std::ptrdiff_t writeAt(int fd, const void* buffer, std::size_t size, std::uint64_t offset);
int truncateToEmpty(int fd);
// Sets permission bits; Windows has none to set and succeeds.
int setMode(int fd, mode_t mode);
// The file's bytes reach the disk.
int syncFile(int fd);
// Renames made in `folder` reach the disk, as far as the file system can flush a folder.
void syncFolder(const std::filesystem::path& folder);

// Permission bits of a file (following links).
int fileMode(const std::filesystem::path& file, mode_t& mode);
int fileSize(int fd, std::uint64_t& size);
int removeFile(const std::filesystem::path& file);

// A read-only view of a whole open file, released when it goes away.
class MappedFile {
 public:
  // Maps `size` bytes of `fd`; valid() is false (errno set) when the system refused.
  MappedFile(int fd, std::size_t size);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  bool valid() const { return data_ != nullptr; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
#ifdef _WIN32
  void* mapping_ = nullptr;  // the mapping object the view belongs to
#endif
  std::size_t size_ = 0;
};

}  // namespace pembrel::update
