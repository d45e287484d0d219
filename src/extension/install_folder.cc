/*
 * Flushes a staged extension tree to the disk and then renames it to its final name.
 * FlushFolderTree has to succeed before MoveIntoPlace runs, since the rename does not flush the
 * contents.
 */
#include "extension/install_folder.h"

#include <cerrno>
#include <system_error>

#include "base/try.h"
#include "extension/folder_walk.h"

namespace pembrel::extension {

Status FlushFolderTree(const std::filesystem::path& folder) {
  PEMBREL_TRY(walkExtensionFolder(folder, [&folder](const FolderEntry& entry) -> Status {
    switch (entry.kind) {
      case FolderEntry::Kind::kFolder:
        return flushFolder(folder / entry.relative);
      case FolderEntry::Kind::kFile:
        return flushFile(folder / entry.relative);
      case FolderEntry::Kind::kLink:
      case FolderEntry::Kind::kOther:
        break;  // never written by an install: nothing of it to keep
    }
    return {};
  }));
  // The walk does not visit its own root, so the root needs this separate flush.
  return flushFolder(folder);
}

Status MoveIntoPlace(const std::filesystem::path& staging,
                     const std::filesystem::path& destination) {
  if (renameFolder(staging, destination) != 0) {
    return Error("Could not move the extension into place: " +
                 std::generic_category().message(errno));
  }
  // The rename changes the parent's listing, so the parent is what must be flushed. If this fails,
  // the folder already has its new name.
  return flushFolder(destination.parent_path());
}

}  // namespace pembrel::extension
