#pragma once

#include <filesystem>

#include "base/error.h"

// The user's folders and the running program as Windows names them.
namespace pembrel::shell::win {

// The running program's file.
Result<std::filesystem::path> runningExecutable();

// The user's roaming application-data folder, as the environment variable "AppData" names it:
// the configuration folder that holds the browser's data and its site apps.
Result<std::filesystem::path> appDataFolder();

// The user's desktop (the known folder FOLDERID_Desktop).
Result<std::filesystem::path> desktopFolder();

}  // namespace pembrel::shell::win
