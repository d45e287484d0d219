/*
 * Holds the reading, writing and closing that is the same on every platform, built on the
 * platform's openForReading, writeSome and closeDescriptor. Failures become sentences through
 * fileError, which expects an errno value.
 */
#include "extension/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/strings.h"

namespace pembrel::extension {

Status closeFile(FileDescriptor& file, const std::filesystem::path& path) {
  if (const int failure = file.close(); failure != 0) {
    return fileError("written", path, failure);
  }
  return {};
}

Error fileError(std::string_view doing, const std::filesystem::path& path, int error) {
  return Error("The file " + quote(path.string()) + " could not be " + std::string(doing) + ": " +
               std::generic_category().message(error) + ".");
}

Result<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                    const Error& refusal) {
  struct stat info {};
  Result<FileDescriptor> file = openForReading(path, info);
  if (!file) {
    return file.error();
  }
  // Checked before any read, so a pipe, device or folder gives `refusal` instead of being read.
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    return refusal;
  }
  // One byte of slack shows a file that grew past its size without a second allocation.
  std::string data(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t have = 0;
  while (true) {
    if (have == data.size()) {
      // Growth stops one byte past the limit, which is enough to prove the file too large. With
      // maxBytes 10 and a reported size of 4, the buffer goes 5, 10, 11; once 11 bytes are in, the
      // loop ends and `refusal` follows.
      if (have > maxBytes) {
        break;
      }
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(data.size() * 2, maxBytes + 1)));
    }
    const std::ptrdiff_t count =
        readSome(file.value().get(), data.data() + have, data.size() - have);
    if (count < 0) {
      return fileError("read", path, errno);
    }
    if (count == 0) {
      break;
    }
    have += static_cast<std::size_t>(count);
  }
  if (have > maxBytes) {
    return refusal;
  }
  // Cuts off the slack, and also the missing tail of a file that shrank after its status was
  // taken.
  data.resize(have);
  return data;
}

Status writeAll(const FileDescriptor& file, std::string_view bytes,
                const std::filesystem::path& path) {
  // The qualified name selects the base helper, which is handed this platform's writeSome.
  if (const int failure = pembrel::writeAll(file.get(), bytes, writeSome); failure != 0) {
    return fileError("written", path, failure);
  }
  return {};
}

}  // namespace pembrel::extension
