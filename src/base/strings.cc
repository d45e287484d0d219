/*
 * Text helpers, several of them built around one UTF-8 decoder: the trimming, space search and
 * quoting functions walk a string through decodeUtf8, which moves the position forward on every
 * call, so their loops end on malformed input too. Splitting, replacing and lower-casing work on
 * plain bytes. No state is kept between calls. trimSpace returns a view into its argument, so that
 * text must outlive the result.
 */
#include "base/strings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pembrel {

// Reads a byte at once, so `at` must be below text.size(). The lead byte gives the length and the
// smallest value that length may carry; each further byte adds six bits: E2 82 AC goes from 2 to
// 0x82 to 0x20AC.
char32_t decodeUtf8(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++at;
    return U'\uFFFD';
  }
  if (at + length > text.size()) {
    ++at;
    return U'\uFFFD';
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return U'\uFFFD';
    }
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Refuses overlong forms (C0 AF would give 0x2F, below the minimum of 0x80), surrogates and
  // values beyond the Unicode range.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return U'\uFFFD';
  }
  at += length;
  return value;
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

std::string_view trimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!isUnicodeSpace(decodeUtf8(text, next))) {
      break;
    }
    begin = next;
  }
  // The end moves up behind each character that is not a space, so inner spaces stay and only the
  // trailing run is cut. Text of spaces alone leaves it at `begin`, which gives an empty view.
  size_t end = begin;
  for (size_t at = begin; at < text.size();) {
    if (!isUnicodeSpace(decodeUtf8(text, at))) {
      end = at;
    }
  }
  return text.substr(begin, end - begin);
}

bool containsSpace(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (isUnicodeSpace(decodeUtf8(text, at))) {
      return true;
    }
  }
  return false;
}

std::string toLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

std::string quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const char32_t c = decodeUtf8(text, at);
    // A U+FFFD that really stands in the text takes three bytes, so a single byte consumed means
    // the decoder refused it.
    const bool invalid = c == U'\uFFFD' && at - start == 1;
    switch (c) {
      case U'"':
        result += "\\\"";
        // Continues the for loop, past the general handling below the switch.
        continue;
      case U'\\':
        result += "\\\\";
        continue;
      case U'\n':
        result += "\\n";
        continue;
      case U'\r':
        result += "\\r";
        continue;
      case U'\t':
        result += "\\t";
        continue;
      default:
        break;
    }
    if (invalid) {
      const auto b = static_cast<unsigned char>(text[start]);
      result += "\\x";
      result += kHex[b >> 4];
      result += kHex[b & 15];
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      std::array<char, 8> buffer{};
      std::snprintf(buffer.data(), buffer.size(), c <= 0xFF ? "\\x%02x" : "\\u%04x",
                    static_cast<unsigned>(c));
      result += buffer.data();
    } else {
      result.append(text.substr(start, at - start));
    }
  }
  result += '"';
  return result;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would be found at `at` again and again without moving it, and the loop would
  // not end.
  if (from.empty()) {
    return std::string(text);
  }
  std::string result;
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string_view::npos;
       at = found + from.size()) {
    result.append(text.substr(at, found - at));
    result.append(to);
  }
  result.append(text.substr(at));
  return result;
}

// Gives one part more than there are separators: "a,,b" gives "a", "" and "b", and empty text
// gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t found; (found = text.find(separator, at)) != std::string_view::npos; at = found + 1) {
    parts.emplace_back(text.substr(at, found - at));
  }
  parts.emplace_back(text.substr(at));
  return parts;
}

std::string formatNumber(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  // The shortest form of a double takes at most 24 characters, so the buffer always suffices.
  std::array<char, 64> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

}  // namespace pembrel
