#pragma once

#include <filesystem>

#include "base/error.h"

// Shortcut (.lnk) files, written through the shell's own link object.
namespace pembrel::shell::win {

// What a shortcut starts.
struct ShellLink {
  std::filesystem::path target;  // the program; it starts in the program's folder
  std::filesystem::path icon;    // an icon file; empty for the program's own icon
};

// Saves `link` as the shortcut file `file` (IShellLinkW, saved through IPersistFile). The calling
// thread must be in a single-threaded COM apartment. Failed calls give "HRESULT 0x%08x".
Status saveShortcut(const std::filesystem::path& file, const ShellLink& link);

}  // namespace pembrel::shell::win
