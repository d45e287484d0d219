/*
 * Walks a folder tree with an explicit stack and hands each entry to a callback. Each round takes
 * the last pending path, reads its status, calls the callback and, for a folder, stacks its
 * children. Names are sorted one folder at a time, so the order does not depend on the file
 * system. The root itself is not passed to the callback.
 */
#include "extension/folder_walk.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "base/strings.h"
#include "extension/package_format.h"
#include "extension/posix_files.h"

namespace pembrel::extension {

namespace {

Result<std::vector<std::string>> sortedNames(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  std::vector<std::string> names;
  for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
    names.push_back(listing->path().filename().string());
  }
  // An error also ends the loop above, so a partly read listing is reported here and not returned
  // as if complete.
  if (error) {
    return Error("The folder " + quote(folder.string()) + " could not be read: " + error.message() +
                 ".");
  }
  std::sort(names.begin(), names.end());
  return names;
}

FolderEntry::Kind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return FolderEntry::Kind::kFolder;
  }
  if (S_ISREG(mode)) {
    return FolderEntry::Kind::kFile;
  }
  return S_ISLNK(mode) ? FolderEntry::Kind::kLink : FolderEntry::Kind::kOther;
}

}  // namespace

Status walkExtensionFolder(const std::filesystem::path& root,
                           const std::function<Status(const FolderEntry&)>& visit) {
  // Entries still to visit, the next one last; iterative so that deep trees cannot exhaust the
  // stack of the thread that serves the request.
  std::vector<std::filesystem::path> pending;
  const auto queueChildren = [&](const std::filesystem::path& relative) -> Status {
    Result<std::vector<std::string>> names = sortedNames(root / relative);
    if (!names) {
      return names.error();
    }
    // Pushed in reverse because the stack is taken from its end: with a and b in the root and x in
    // a, the visits run a, a/x, b.
    for (auto name = names.value().rbegin(); name != names.value().rend(); ++name) {
      // Only the root has an empty relative path, so a deeper folder of this name is still walked.
      if (relative.empty() && *name == kMetadataFolder) {
        continue;
      }
      pending.push_back(relative / *name);
    }
    return {};
  };
  if (Status queued = queueChildren({}); !queued) {
    return queued;
  }
  while (!pending.empty()) {
    FolderEntry entry;
    entry.relative = std::move(pending.back());
    pending.pop_back();
    Result<struct stat> info = linkStatus(root / entry.relative);
    if (!info) {
      return info.error();
    }
    entry.kind = kindOf(info.value().st_mode);
    entry.size = entry.kind == FolderEntry::Kind::kFile
                     ? static_cast<std::uint64_t>(info.value().st_size)
                     : 0;
    // The callback runs before the folder is listed, so its error stops the walk before the
    // contents are read.
    if (Status visited = visit(entry); !visited) {
      return visited;
    }
    if (entry.kind == FolderEntry::Kind::kFolder) {
      if (Status queued = queueChildren(entry.relative); !queued) {
        return queued;
      }
    }
  }
  return {};
}

}  // namespace pembrel::extension
