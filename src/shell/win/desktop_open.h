#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

// Handing files and addresses to the Windows shell, and showing a file in Explorer.
namespace pembrel::shell::win {

// The shell's "open" action for `target` (a file, folder or address) with `parameters` for a
// program it starts. "Windows could not open %s (code %d)" with the shell's result code when it
// fails.
Status shellOpen(const std::string& target, const std::string& parameters);

// Opens the file with its program, or with `select` shows it selected in Explorer, which is
// started without waiting for it. "No file selected" for an empty path.
Status openPath(const std::string& path, bool select);

// The command line that starts `explorer` with the file `path` selected. The path is always
// quoted: Explorer would read a bare comma in it as the end of the path.
std::wstring explorerSelectCommandLine(const std::filesystem::path& explorer,
                                       const std::wstring& path);

}  // namespace pembrel::shell::win
