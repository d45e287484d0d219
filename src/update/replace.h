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
// disk; the target is renamed to ".name.old", the new file takes its name, and the old one is
// deleted (a running program's file can be deleted on this system, its process keeps it). When
// the new file cannot take the target's name, the old one is renamed back.
std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path& target, int source,
                                          const ContentCheck& check,
                                          const Rename& rename = renameFile);

}  // namespace pembrel::update
