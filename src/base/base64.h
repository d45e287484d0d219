#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pembrel {

// Standard Base64 with padding.
std::string encodeBase64(std::string_view bytes);

// Strict standard Base64: padding required, no white space or other characters.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace pembrel
