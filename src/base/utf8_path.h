#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pembrel {

// Paths to and from UTF-8 text, the same on every system. A std::string handed to
// std::filesystem (or taken from it with string()) is in the system's narrow encoding, which on
// Windows is the ANSI code page: a folder such as C:\Users\José would reach the WebView2 loader,
// which reads UTF-8, garbled, and letters outside the code page would be lost.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Of(const std::filesystem::path& path);

}  // namespace pembrel
