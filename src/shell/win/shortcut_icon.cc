#include "shell/win/shortcut_icon.h"

#include <cstdint>

namespace pembrel::shell::win {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// The signature, then the first chunk, which must be the 13-byte header: length, "IHDR", width.
constexpr std::string_view kHeaderStart("\0\0\0\x0dIHDR", 8);
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kHeightAt = 20;
constexpr std::size_t kHeaderEnd = 24;
constexpr std::uint32_t kLargestIcon = 256;  // an icon file names 256 as 0
constexpr std::uint32_t kIconDirectorySize = 6 + 16;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

}  // namespace

std::optional<std::string> iconFileFromPng(std::string_view png) {
  if (png.size() < kHeaderEnd || !png.starts_with(kPngSignature) ||
      png.substr(kPngSignature.size(), kHeaderStart.size()) != kHeaderStart) {
    return std::nullopt;
  }
  const std::uint32_t width = bigEndian32(png, kWidthAt);
  const std::uint32_t height = bigEndian32(png, kHeightAt);
  if (width == 0 || height == 0 || width > kLargestIcon || height > kLargestIcon ||
      png.size() > UINT32_MAX - kIconDirectorySize) {
    return std::nullopt;
  }
  std::string icon;
  icon.reserve(kIconDirectorySize + png.size());
  // The directory: reserved, type 1 (icon), one image.
  appendLittleEndian(icon, 0, 2);
  appendLittleEndian(icon, 1, 2);
  appendLittleEndian(icon, 1, 2);
  // Its entry: size, no palette, reserved, one plane, 32 bits per pixel, length and offset.
  appendLittleEndian(icon, width % kLargestIcon, 1);
  appendLittleEndian(icon, height % kLargestIcon, 1);
  appendLittleEndian(icon, 0, 1);
  appendLittleEndian(icon, 0, 1);
  appendLittleEndian(icon, 1, 2);
  appendLittleEndian(icon, 32, 2);
  appendLittleEndian(icon, static_cast<std::uint32_t>(png.size()), 4);
  appendLittleEndian(icon, kIconDirectorySize, 4);
  icon += png;
  return icon;
}

}  // namespace pembrel::shell::win
