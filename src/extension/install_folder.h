#pragma once

#include <filesystem>

#include "base/error.h"

// Making an installed extension survive a power cut. A power cut keeps only what was flushed:
// Unpack and CopyFolder flush everything they wrote into the staging folder before they return,
// and the staging folder takes its final name in one rename that is flushed too. After a cut
// there is then the state from before, the whole new extension, or a staging folder (which the
// next start clears away), never an extension folder with empty or missing files.
namespace pembrel::extension {

// Makes every file and folder below `folder`, and the folder itself, reach the disk.
Status FlushFolderTree(const std::filesystem::path& folder);

// Moves a flushed staging folder to `destination` in the same parent, and makes the move reach
// the disk.
Status MoveIntoPlace(const std::filesystem::path& staging,
                     const std::filesystem::path& destination);

// The platform's own steps (install_folder_posix.cc, install_folder_windows.cc).
Status flushFile(const std::filesystem::path& file);
Status flushFolder(const std::filesystem::path& folder);
// Renames a folder to a name that is free; 0, or -1 with errno set.
int renameFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pembrel::extension
