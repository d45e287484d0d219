#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_descriptor.h"

#ifdef _WIN32
// Windows' C runtime has no mode for links. linkStatus gives a symbolic link or junction this
// one, so every caller refuses it as it refuses a link elsewhere.
#define S_IFLNK 0xA000
#define S_ISLNK(mode) (((mode)&S_IFMT) == S_IFLNK)
#endif

// The file operations of unpacking: owner-only modes, no link is ever followed, and every
// failure a sentence that names the file. Descriptors are the C runtime's on every platform;
// opening, creating and inspecting are the platform's own (open_files_posix.cc,
// open_files_windows.cc).
namespace pembrel::extension {

// The buffer size of streaming copies.
inline constexpr std::size_t kCopyChunk = 256 << 10;

using ::pembrel::FileDescriptor;

// Closes a written file now and reports what close() said: for a written file that is the last
// word.
Status closeFile(FileDescriptor& file, const std::filesystem::path& path);

// "The file "<path>" could not be <doing>: <reason>."
Error fileError(std::string_view doing, const std::filesystem::path& path, int error);

// Creates one folder with mode 0700; an existing one is an error.
Status makeFolder(const std::filesystem::path& folder);

// Creates root/relative and the folders between them, each new one with mode 0700; `root` must
// exist. A file or link where a folder belongs is an error.
Status makeFolders(const std::filesystem::path& root, const std::filesystem::path& relative);

// Creates a file for writing with mode 0600 without following a link. With `mustBeNew` an
// existing file is an error, else it is truncated.
Result<FileDescriptor> createFile(const std::filesystem::path& path, bool mustBeNew);

// Opens a file for reading without following a link; `info` receives its status.
Result<FileDescriptor> openForReading(const std::filesystem::path& path, struct stat& info);

// Reads a whole regular file of at most `maxBytes` without following a link; anything else
// (also a file swapped or grown after the caller looked at it) gives `refusal`.
Result<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                    const Error& refusal);

// One write and a close of a descriptor, the platform's own (on POSIX through the file helpers'
// seam, where a test can watch what an install leaves on the disk).
ssize_t writeSome(int fd, const void* bytes, std::size_t size);
int closeDescriptor(int fd);

// Writes all of `bytes`.
Status writeAll(const FileDescriptor& file, std::string_view bytes,
                const std::filesystem::path& path);

// Makes a file this program created runnable by its owner.
Status makeOwnerExecutable(const FileDescriptor& file, const std::filesystem::path& path);

// lstat with the error as a sentence.
Result<struct stat> linkStatus(const std::filesystem::path& path);

}  // namespace pembrel::extension
