#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// Text conversions and system messages for the Windows APIs, which speak UTF-16.
namespace pembrel {

// UTF-8 to UTF-16. Invalid UTF-8 is refused, and so is a NUL character, since the result is
// handed to APIs that read up to the first NUL and would silently see a shorter text.
Result<std::wstring> toWide(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string fromWide(std::wstring_view text);

// Windows' own message for a system error code, without the trailing line break; a code with
// no message gives "system error 0x%08x".
std::string systemMessage(unsigned long code);

}  // namespace pembrel
