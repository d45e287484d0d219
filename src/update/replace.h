#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/error.h"

namespace pembrel::update {

// How one file name is moved to another; the system's rename unless a test fails it on purpose.
using Rename =
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;

int renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Checks the new content before anything beside the target changes: the error is the reason to
// refuse it.
using ContentCheck = std::function<Status(int fd)>;

struct ReplaceFailure {
  Error error;
  // Set when the target could not be renamed back after a failed replacement: the target then
  // lies under its ".name.old" name.
  std::optional<Error> rollback;
};

// Replaces `target` with the content of the open file `source`: the content must pass `check`,
// is written beside the target as ".name.new" with the target's permission bits and flushed to
// disk, and takes the target's name. Where a running program's file can be replaced (POSIX) one
// rename does it; elsewhere (Windows) the target is first renamed to ".name.old", which is
// deleted once both renames are on the disk, and renamed back when the new file cannot take the
// name. A power cut leaves the old or the new program under the name, or (Windows, between the
// renames) the old one as ".name.old", which RecoverReplacement puts back.
// Puts the old program back under `target` when a power cut left it only as ".name.old". Called
// by every replacement before it starts.
void RecoverReplacement(const std::filesystem::path& target, const Rename& rename = renameFile);

std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path& target, int source,
                                          const ContentCheck& check,
                                          const Rename& rename = renameFile);

}  // namespace pembrel::update
