#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

// Numbers that the front end sends as command arguments, read strictly: the whole text must be
// the number, with no white space.
namespace pembrel::app {

// A decimal whole number with an optional sign; nothing for any other text or a number beyond
// 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// A 64-bit floating-point number in decimal or exponent notation with an optional sign; the
// words "inf", "infinity" and "nan" (any case) are read too, so the caller decides about them.
// The error names the text.
Result<double> parseNumber(std::string_view text);

}  // namespace pembrel::app
