#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/error.h"

namespace pembrel::extension {

struct FolderEntry {
  enum class Kind { kFolder, kFile, kLink, kOther };

  std::filesystem::path relative;  // below the walked folder
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;  // of a file
};

// Visits every entry below `root` depth first in lexical byte order, a folder before its
// contents, without following links and without the top-level "_metadata" (the store's own
// verification data). The first error, of the walk or of `visit`, ends the walk.
Status walkExtensionFolder(const std::filesystem::path& root,
                           const std::function<Status(const FolderEntry&)>& visit);

}  // namespace pembrel::extension
