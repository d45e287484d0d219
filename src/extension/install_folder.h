#pragma once

#include <filesystem>

#include "base/error.h"

namespace pembrel::extension {

// Moves a staging folder to its final name in the same parent.
Status MoveIntoPlace(const std::filesystem::path& staging,
                     const std::filesystem::path& destination);

}  // namespace pembrel::extension
