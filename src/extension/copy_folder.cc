/*
 * Copies an extension folder in two walks over the source: the first only checks and counts, the
 * second writes, and a final flush puts the new tree on disk. CopyFolder vets the chosen folder,
 * runs checkTree, creates the destination and then hands the walked entries to one TreeCopier,
 * whose byte total spans all files. Both walks share the same refusal of links and special files.
 * When a step fails, its error is returned and nothing here removes what was already written.
 */
#include "extension/copy_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/try.h"
#include "extension/errors.h"
#include "extension/folder_walk.h"
#include "extension/install_folder.h"
#include "extension/limits.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

namespace {

// Links and special files are refused wherever they appear.
Status refuseUnusual(const FolderEntry& entry) {
  switch (entry.kind) {
    case FolderEntry::Kind::kLink:
      return folderSymlinkError();
    case FolderEntry::Kind::kOther:
      return folderIrregularError();
    case FolderEntry::Kind::kFolder:
    case FolderEntry::Kind::kFile:
      break;
  }
  return {};
}

// The first pass: everything is checked before the first byte is written.
Status checkTree(const std::filesystem::path& source) {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  return walkExtensionFolder(source, [&](const FolderEntry& entry) -> Status {
    if (Status usual = refuseUnusual(entry); !usual) {
      return usual;
    }
    ++entries;
    bytes += entry.size;
    // Both limits are inclusive: exactly kMaxEntries entries pass and one more is refused. Folders
    // count as entries too.
    if (bytes > kMaxUnpackedBytes || entries > kMaxEntries) {
      return importLimitError();
    }
    return {};
  });
}

// Copies the tree under the byte budget; files may have changed since the first pass, so the
// budget and the refusals are enforced again while copying.
class TreeCopier {
 public:
  TreeCopier(std::filesystem::path source, std::filesystem::path destination)
      : source_(std::move(source)), destination_(std::move(destination)), buffer_(kCopyChunk) {}

  Status copy(const FolderEntry& entry) {
    if (Status usual = refuseUnusual(entry); !usual) {
      return usual;
    }
    if (entry.kind == FolderEntry::Kind::kFolder) {
      return makeFolders(destination_, entry.relative);
    }
    return copyFile(source_ / entry.relative, destination_ / entry.relative);
  }

 private:
  Status copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat info {};
    Result<FileDescriptor> input = openForReading(from, info);
    if (!input) {
      return input.error();
    }
    // The walk judged the entry's kind earlier; `info` is filled in as the file is opened, so a
    // path that has since become something else is refused here.
    if (!S_ISREG(info.st_mode)) {
      return folderIrregularError();
    }
    Result<FileDescriptor> output = createFile(to, /*mustBeNew=*/true);
    if (!output) {
      return output.error();
    }
    // One byte more than the budget has left, which tells an overrun from an exact fit. With a
    // budget of 100 and 70 bytes copied, the limit is 31: a 30-byte file ends at 100 and passes,
    // while a longer one stops at 101 and is refused below. copied_ is at most one over the
    // budget, so the subtraction cannot wrap.
    const std::uint64_t limit = kMaxUnpackedBytes + 1 - copied_;
    std::uint64_t fileBytes = 0;
    while (fileBytes < limit) {
      const std::size_t wanted = std::min<std::uint64_t>(buffer_.size(), limit - fileBytes);
      const ssize_t count = ::read(input.value().get(), buffer_.data(), wanted);
      if (count < 0) {
        // A signal interrupted the read before it delivered anything, so the same read is tried
        // again.
        if (errno == EINTR) {
          continue;
        }
        return fileError("read", from, errno);
      }
      if (count == 0) {
        break;
      }
      const auto size = static_cast<std::size_t>(count);
      if (Status wrote = writeAll(output.value(), {buffer_.data(), size}, to); !wrote) {
        return wrote;
      }
      fileBytes += size;
    }
    copied_ += fileBytes;
    // Closed explicitly because some write errors are reported only at close.
    if (Status closed = closeFile(output.value(), to); !closed) {
      return closed;
    }
    if (copied_ > kMaxUnpackedBytes) {
      return importLimitError();
    }
    return {};
  }

  std::filesystem::path source_;
  std::filesystem::path destination_;
  std::vector<char> buffer_;
  std::uint64_t copied_ = 0;
};

}  // namespace

Status CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination) {
  Result<struct stat> info = linkStatus(source);
  if (!info) {
    return info.error();
  }
  if (S_ISLNK(info.value().st_mode)) {
    return symlinkChoiceError();
  }
  // With an error code, exists() returns false instead of throwing, so a manifest that cannot be
  // examined counts as missing.
  std::error_code unreadable;
  if (!S_ISDIR(info.value().st_mode) ||
      !std::filesystem::exists(source / "manifest.json", unreadable)) {
    return noManifestFolderError();
  }
  if (Status checked = checkTree(source); !checked) {
    return checked;
  }
  // Created only after the check has passed, so a refused source leaves no destination behind.
  if (Status made = makeFolder(destination); !made) {
    return made;
  }
  TreeCopier copier(source, destination);
  PEMBREL_TRY(
      walkExtensionFolder(source, [&](const FolderEntry& entry) { return copier.copy(entry); }));
  return FlushFolderTree(destination);
}

}  // namespace pembrel::extension
