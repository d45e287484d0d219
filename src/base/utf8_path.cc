/*
 * Converts between std::filesystem::path and UTF-8 bytes in a std::string by way of std::u8string,
 * whose character type makes the path library read and write UTF-8.
 */
#include "base/utf8_path.h"

namespace pembrel {

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace pembrel
