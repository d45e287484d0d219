#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

// Reading the files of an unpacked extension by the paths its manifest and its pages name.
namespace pembrel::browser::gtk::extensions {

// The file at `relative` (a "/"-separated path, a leading "/" allowed) inside `folder`. Paths
// that climb out, name a device or pass through a link anywhere below the folder are refused,
// so nothing outside the folder is ever read.
Result<std::string> readExtensionFile(const std::filesystem::path& folder,
                                      std::string_view relative);

// The MIME type the file is served with, from its name.
std::string mimeTypeOf(std::string_view relative);

}  // namespace pembrel::browser::gtk::extensions
