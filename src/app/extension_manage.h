#pragma once

#include <filesystem>

namespace pembrel::app {

// Deletes what an earlier run left in the profile's "Extensions" folder: unfinished
// preparations (".staging-") and folders that could not be deleted on removal (".removed-").
// Problems are ignored; the next start tries again.
void cleanExtensionFolders(const std::filesystem::path& profileDir);

}  // namespace pembrel::app
