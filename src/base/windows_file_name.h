#pragma once

#include <string_view>

namespace pembrel {

// Whether Windows keeps a file of exactly this name (UTF-8): no reserved or control
// characters, no trailing dot or space (Windows drops them, so the file would have another
// name), and not a device name such as CON or COM1, which Windows opens as the device whatever
// extension follows. Portable, because names made on one system are files on Windows.
bool isWindowsFileName(std::string_view name);

}  // namespace pembrel
