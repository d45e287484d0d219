#pragma once

#include <filesystem>

#include "base/error.h"

namespace pembrel::extension {

// Copies an unpacked extension folder (one that holds manifest.json) into `destination`, which
// this call creates. The whole tree is checked for links, special files and the import limits
// before anything is written; the store's "_metadata" folder is left behind. A folder copied
// whole is on the disk, ready for MoveIntoPlace (install_folder.h).
Status CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace pembrel::extension
