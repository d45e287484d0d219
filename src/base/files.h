#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pembrel {

// Data folders and files are owner-only.
inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates the folder and its missing parents, each new one with mode 0700.
Status makePrivateFolder(const std::filesystem::path& folder);

// The folder and those of its parents that do not exist yet, outermost first: what
// makePrivateFolder creates, on every platform.
inline std::vector<std::filesystem::path> missingFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code code;
  for (std::filesystem::path current = folder;
       !current.empty() && !std::filesystem::exists(current, code);
       current = current.parent_path()) {
    missing.insert(missing.begin(), current);
    if (current == current.parent_path()) {
      break;
    }
  }
  return missing;
}

// Reads a whole file. The error says which file and why.
Result<std::string> readFile(const std::filesystem::path& path);

// True when the error of readFile came from a file that does not exist.
bool isNotFound(const Error& error);

// Whether a replaced file must survive a power cut, or may be lost like any cache.
enum class Durability { Flushed, CacheOnly };

// Writes bytes to a new temporary file ".pembrel-*.tmp" next to `path` (mode 0600), flushes it
// to disk (unless it is only a cache), closes it and renames it onto `path`. A failure leaves
// `path` as it was and removes the temporary file.
Status replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             Durability durability = Durability::Flushed);

// Writes bytes to `path` directly with mode 0600, replacing it.
Status writePrivateFile(const std::filesystem::path& path, std::string_view bytes);

// The user's home folder, or empty when unknown.
std::filesystem::path homeFolder();

}  // namespace pembrel
