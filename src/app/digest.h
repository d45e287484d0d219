#pragma once

#include <string>
#include <string_view>

namespace pembrel::app {

// The SHA-256 digest of `bytes` as lower-case hexadecimal: its first `length` bytes, all 32 by
// default.
std::string sha256Hex(std::string_view bytes, size_t length = 32);

}  // namespace pembrel::app
