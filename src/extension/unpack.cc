/*
 * Unpacks a ZIP archive, held in memory or read from a chosen local file, into a new folder.
 * UnpackFile vets the file, strips the CRX wrapper where there is one and hands the ZIP bytes to
 * Unpack, which opens them in place, checks the entry count and makes the destination.
 * ArchiveUnpacker then takes the entries one by one in archive order, and its running byte total
 * makes them share a single size budget. The first error ends the run with the folder as it
 * stands; only a complete run reaches the final flush.
 */
#include "extension/unpack.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/local_path.h"
#include "base/strings.h"
#include "extension/crx.h"
#include "extension/errors.h"
#include "extension/install_folder.h"
#include "extension/limits.h"
#include "extension/package_format.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

namespace {

constexpr std::uint32_t kDosFolderAttribute = 0x10;

// Discarding, unlike zip_close, never tries to write changes back, which suits an archive opened
// read-only.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

Error archiveReadError(const Error& cause) {
  return Error::wrap("This extension's archive could not be read: %w", cause);
}

// Opens the archive over the caller's bytes without copying them.
std::optional<ZipArchive> openArchive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, so the bytes stay the caller's and must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) {
    return std::nullopt;
  }
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller, so it is freed here; after a successful
    // open the archive owns it.
    zip_source_free(source);
    return std::nullopt;
  }
  return ZipArchive(archive);
}

enum class EntryKind { kFile, kFolder, kIrregular };

// What the entry's stored mode says it is. Unix creators store a full file mode, which is how
// links, devices and pipes are recognised; DOS-like creators only mark folders.
EntryKind storedKind(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return EntryKind::kFile;
  }
  switch (system) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X:
      // The Unix mode sits in the upper 16 bits. A symbolic link stored as 0xA1FF0000 gives
      // 0xA1FF, whose type bits are S_IFLNK, so it is irregular. A mode without type bits counts
      // as a file.
      switch ((attributes >> 16) & S_IFMT) {
        case 0:
        case S_IFREG:
          return EntryKind::kFile;
        case S_IFDIR:
          return EntryKind::kFolder;
        default:
          return EntryKind::kIrregular;
      }
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attributes & kDosFolderAttribute) != 0 ? EntryKind::kFolder : EntryKind::kFile;
    default:
      return EntryKind::kFile;
  }
}

std::filesystem::path joinElements(const std::vector<std::string_view>& elements) {
  std::filesystem::path relative;
  for (std::string_view element : elements) {
    // The /= operator drops what was joined so far when its right side is absolute, so the
    // elements must already have passed localPathElements.
    relative /= element;
  }
  return relative;
}

// Writes the entries of one archive into a fresh folder under the shared budget.
class ArchiveUnpacker {
 public:
  ArchiveUnpacker(zip_t* archive, std::filesystem::path destination)
      : archive_(archive), destination_(std::move(destination)), buffer_(kCopyChunk) {}

  // Checks the name and kind before anything is written, then creates the folder or streams the
  // file. Skipped entries count as success.
  Status unpackEntry(zip_uint64_t index) {
    const char* stored = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (stored == nullptr) {
      return zipUnreadableError();
    }
    // Both separators are unified before the path is split, so "js\a.js" is checked and unpacked
    // as "js/a.js".
    std::string name = replaceAll(stored, "\\", "/");
    EntryKind kind = storedKind(archive_, index);
    // A trailing slash marks a folder whatever the stored mode says, since some creators record no
    // usable mode.
    if (name.ends_with('/')) {
      kind = EntryKind::kFolder;
      name.pop_back();
    }
    if (kind == EntryKind::kFolder && name.empty()) {
      return {};
    }
    // The elements are views into `name`, which must stay unchanged until they have been joined.
    const std::optional<std::vector<std::string_view>> elements = localPathElements(name);
    if (!elements || hasForbiddenCharacter(name)) {
      return Error("This extension's archive contains an unsafe path: " + std::string(stored));
    }
    // The metadata folder is left out with all it holds. This comes before the switch on the kind,
    // so an irregular entry in there is skipped instead of failing the archive.
    if (!elements->empty() && elements->front() == kMetadataFolder) {
      return {};
    }
    const std::filesystem::path relative = joinElements(*elements);
    switch (kind) {
      case EntryKind::kFolder:
        return makeFolders(destination_, relative);
      case EntryKind::kIrregular:
        return irregularEntryError();
      case EntryKind::kFile:
        break;
    }
    // An archive may list "js/a.js" without an entry for "js", so the parents are made here too.
    if (Status made = makeFolders(destination_, relative.parent_path()); !made) {
      return made;
    }
    // The subtraction cannot wrap: an entry that exceeds the budget fails, and Unpack stops at the
    // first failure. An unpacker must not be used again after an error.
    return unpackFile(index, destination_ / relative, kMaxUnpackedBytes - written_);
  }

 private:
  // Streams one entry into `target`, copying at most one byte more than `budget` so that an
  // entry over the budget is recognised without writing all of it. Gives sizeError() then.
  Status unpackFile(zip_uint64_t index, const std::filesystem::path& target, std::uint64_t budget) {
    ZipFile entry(zip_fopen_index(archive_, index, 0));
    if (!entry) {
      return archiveReadError(Error(zip_strerror(archive_)));
    }
    Result<FileDescriptor> file = createFile(target, /*mustBeNew=*/false);
    if (!file) {
      return file.error();
    }
    // With 10 bytes left the limit is 11. A 10-byte entry then reads 0 at its end and passes,
    // while a longer one stops at 11 copied bytes, which exceeds the budget.
    const std::uint64_t limit = budget + 1;
    std::uint64_t copied = 0;
    while (copied < limit) {
      const std::uint64_t wanted = std::min<std::uint64_t>(buffer_.size(), limit - copied);
      const zip_int64_t count = zip_fread(entry.get(), buffer_.data(), wanted);
      if (count < 0) {
        written_ += copied;
        return archiveReadError(Error(zip_file_strerror(entry.get())));
      }
      if (count == 0) {
        break;
      }
      const auto size = static_cast<std::size_t>(count);
      if (Status wrote = writeAll(file.value(), {buffer_.data(), size}, target); !wrote) {
        written_ += copied;
        return archiveReadError(wrote.error());
      }
      copied += size;
    }
    written_ += copied;
    // Closed explicitly so that an error reported on closing fails the entry instead of being
    // lost.
    if (Status closed = closeFile(file.value(), target); !closed) {
      return archiveReadError(closed.error());
    }
    if (copied > budget) {
      return sizeError();
    }
    return {};
  }

  // Borrowed: the archive handle in Unpack must outlive this object.
  zip_t* archive_;
  std::filesystem::path destination_;
  std::vector<char> buffer_;
  // Bytes written for all entries so far, counted from the data itself and not from sizes the
  // archive declares.
  std::uint64_t written_ = 0;
};

// The file-name ending from the last dot of the last path element, in lower case.
std::string fileExtension(const std::filesystem::path& file) {
  // A file named just ".zip" gives ".zip" here, where std::filesystem's extension() would give
  // nothing.
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : toLowerAscii(name.substr(dot));
}

}  // namespace

Status Unpack(std::string_view archive, const std::filesystem::path& destination) {
  // libzip reads empty input as a new, empty archive; for a package it is no archive at all.
  std::optional<ZipArchive> zip = archive.empty() ? std::nullopt : openArchive(archive);
  if (!zip) {
    return zipUnreadableError();
  }
  const zip_int64_t entries = zip_get_num_entries(zip->get(), 0);
  if (entries < 0) {
    return zipUnreadableError();
  }
  // Checked before the destination is made, so an archive with too many entries leaves no folder
  // behind.
  if (static_cast<std::uint64_t>(entries) > kMaxEntries) {
    return importLimitError();
  }
  if (Status made = makeFolder(destination); !made) {
    return made;
  }
  ArchiveUnpacker unpacker(zip->get(), destination);
  for (zip_int64_t index = 0; index < entries; ++index) {
    Status unpacked = unpacker.unpackEntry(static_cast<zip_uint64_t>(index));
    if (!unpacked) {
      // The internal size error becomes the import limit error for the caller; other errors pass
      // through unchanged.
      return unpacked.error() == sizeError() ? importLimitError() : unpacked.error();
    }
  }
  return FlushFolderTree(destination);
}

Status UnpackFile(const std::filesystem::path& file, const std::filesystem::path& destination) {
  Result<struct stat> info = linkStatus(file);
  if (!info) {
    return info.error();
  }
  // Tested before the regular-file check, so that a link gets its own message.
  if (S_ISLNK(info.value().st_mode)) {
    return symlinkChoiceError();
  }
  const std::string extension = fileExtension(file);
  if (!S_ISREG(info.value().st_mode) || (extension != ".zip" && extension != ".crx") ||
      static_cast<std::uint64_t>(info.value().st_size) > kMaxPackageBytes) {
    return wrongFileChoiceError();
  }
  // The limit is given again because the file may have changed since its size was looked at.
  Result<std::string> data = readRegularFile(file, kMaxPackageBytes, wrongFileChoiceError());
  if (!data) {
    return data.error();
  }
  // A view into `data`, which must live until Unpack returns because libzip reads these bytes in
  // place.
  std::string_view archive = data.value();
  if (extension == ".crx") {
    Result<std::string_view> payload = zipPayload(archive);
    if (!payload) {
      return payload.error();
    }
    archive = payload.value();
  }
  // Applies to a CRX payload as well as to a plain ZIP file, and also turns away archives with
  // other data in front.
  if (!archive.starts_with(kZipSignature)) {
    return notZipFileError();
  }
  return Unpack(archive, destination);
}

}  // namespace pembrel::extension
