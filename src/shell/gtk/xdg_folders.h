#pragma once

#include <filesystem>

#include "base/error.h"

// The user's folders as the freedesktop base directory and user directory rules name them,
// read from the environment at each call.
namespace pembrel::shell::gtk {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
Result<std::filesystem::path> userDataFolder();

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
Result<std::filesystem::path> userConfigFolder();

// The desktop folder: XDG_DESKTOP_DIR of the user's "user-dirs.dirs", or ~/Desktop.
Result<std::filesystem::path> desktopFolder();

// The value of XDG_DESKTOP_DIR in the text of a "user-dirs.dirs" file, with a leading $HOME
// replaced by `home`; empty when the file does not set it to a usable folder.
std::filesystem::path desktopFolderIn(std::string_view userDirs, const std::filesystem::path& home);

}  // namespace pembrel::shell::gtk
