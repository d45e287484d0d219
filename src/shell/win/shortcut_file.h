#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "shell/desktop_integration.h"

// A site app's shortcut in a folder (the desktop): its file name, its icon and its writing.
namespace pembrel::shell::win {

// A shortcut's name becomes a file name: it may not be empty, hold a character Windows refuses
// in file names (< > : " / \ | ? * or a control character), end with a full stop or a space, or
// be a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without extension).
// "A shortcut cannot be named %q" otherwise.
Status checkShortcutName(std::string_view name);

// Creates the shortcut of `shortcut` in `folder`: "<name>.lnk", or the first free
// "<name> (2).lnk", "<name> (3).lnk", ... The name is taken by creating its file exclusively, so
// two shortcuts never share one. A site icon, when given as a PNG image, is written beside the
// target as "<name>.ico" and becomes the shortcut's icon. The shortcut object is written on a
// thread of its own, in its own COM apartment; the caller waits for it.
Status placeShortcut(const std::filesystem::path& folder, const DesktopShortcut& shortcut);

}  // namespace pembrel::shell::win
