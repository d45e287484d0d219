#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pembrel {

// Removes leading and trailing white space, including Unicode white space in UTF-8.
std::string_view trimSpace(std::string_view text);

// True when `text` holds a white space character anywhere, including Unicode white space.
bool containsSpace(std::string_view text);

// ASCII lower case; other bytes are left as they are.
std::string toLowerAscii(std::string_view text);

// The text in double quotes with escapes: the form that messages use for %q.
std::string quote(std::string_view text);

// Every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

std::vector<std::string> split(std::string_view text, char separator);

// The shortest decimal form of a number that reads back to the same value (%g in messages).
std::string formatNumber(double value);

// Decodes one UTF-8 code point at `at`, advancing it; invalid bytes give U+FFFD and advance one.
char32_t decodeUtf8(std::string_view text, size_t& at);

bool isUnicodeSpace(char32_t c);

}  // namespace pembrel
