#pragma once

#include <optional>
#include <string>
#include <string_view>

// A shortcut's icon from a site's PNG icon. Windows takes a shortcut's icon from an icon file,
// and an icon file may carry a PNG image as it is.
namespace pembrel::shell::win {

// The bytes of an icon file holding `png` as its one image, or none when `png` is not a PNG
// image (signature and header) of a size an icon file can name (1 to 256 pixels each way).
std::optional<std::string> iconFileFromPng(std::string_view png);

}  // namespace pembrel::shell::win
