#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

// Turning an archive into an unpacked extension folder. Every function creates `destination`
// itself (it must not exist yet) and never writes outside it; after a failure the folder may
// hold a partial copy, which the caller removes. A folder unpacked whole is on the disk, ready
// for MoveIntoPlace (install_folder.h).
namespace pembrel::extension {

// Unpacks a ZIP archive held in memory; the bytes are read in place, never copied.
Status Unpack(std::string_view archive, const std::filesystem::path& destination);

// Unpacks a local ".zip" or ".crx" file (the CRX signature is not checked for local files).
Status UnpackFile(const std::filesystem::path& file, const std::filesystem::path& destination);

}  // namespace pembrel::extension
