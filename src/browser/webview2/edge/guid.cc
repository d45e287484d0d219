/*
 * Converts interface identifiers between text and the four-field layout. Parsing reduces the
 * accepted forms to 32 digits, reads those as 16 bytes in text order and assembles the fields from
 * them. Printing takes the fields apart again from their highest byte, so a parsed identifier
 * prints as the same digits in upper case.
 */
#include "browser/webview2/edge/guid.h"

namespace pembrel::webview2 {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::optional<std::uint8_t> hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint8_t>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<std::uint8_t>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return std::nullopt;
}

// The 32 digits of the text, or none when its shape is not one of the accepted forms.
std::optional<std::string_view> digitsOnly(std::string_view text, std::string& scratch) {
  // Once the braces are off, the 36 characters left go through the dash check below.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') {
      return std::nullopt;
    }
    text = text.substr(1, 36);
  }
  if (text.size() == 36) {
    scratch.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
      // Rejects both a dash missing from its place and a dash standing anywhere else.
      if (dashPlace != (text[i] == '-')) {
        return std::nullopt;
      }
      if (!dashPlace) {
        scratch.push_back(text[i]);
      }
    }
    // This view points into the caller's scratch, which must outlive it unchanged.
    return std::string_view(scratch);
  }
  if (text.size() == 32) {
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<GUID> NewGUID(std::string_view text) {
  std::string scratch;
  const std::optional<std::string_view> digits = digitsOnly(text, scratch);
  if (!digits) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) {
    // Two digits make one byte: "4F" gives 4 << 4 | 15, which is 79.
    const auto high = hexValue((*digits)[2 * i]);
    const auto low = hexValue((*digits)[2 * i + 1]);
    if (!high || !low) {
      return std::nullopt;
    }
    bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  GUID guid;
  // The shifts put the first byte highest whatever the machine's byte order: bytes 00 00 04 D2
  // give 1234.
  guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
               static_cast<std::uint32_t>(bytes[1]) << 16 |
               static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (std::size_t i = 0; i < 8; ++i) {
    guid.Data4[i] = bytes[8 + i];
  }
  return guid;
}

void putUint32Hex(std::string& out, std::uint32_t value) {
  // Begins at the top four bits, so 0x1A2B3C4D writes 1 at shift 28 and D at shift 0, and leading
  // zeros are kept.
  for (int shift = 28; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

std::string guidString(const std::optional<GUID>& guid) {
  const GUID value = guid.value_or(GUID{});
  std::string text;
  text.reserve(38);
  auto putByte = [&text](std::uint8_t byte) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0xF]);
  };
  text.push_back('{');
  putUint32Hex(text, value.Data1);
  text.push_back('-');
  putByte(static_cast<std::uint8_t>(value.Data2 >> 8));
  putByte(static_cast<std::uint8_t>(value.Data2));
  text.push_back('-');
  putByte(static_cast<std::uint8_t>(value.Data3 >> 8));
  putByte(static_cast<std::uint8_t>(value.Data3));
  text.push_back('-');
  // The last dash splits Data4 into two bytes and six.
  putByte(value.Data4[0]);
  putByte(value.Data4[1]);
  text.push_back('-');
  for (std::size_t i = 2; i < 8; ++i) {
    putByte(value.Data4[i]);
  }
  text.push_back('}');
  return text;
}

}  // namespace pembrel::webview2
