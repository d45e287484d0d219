/*
 * Converts between bytes and Base64 text through OpenSSL's block functions, with the strict checks
 * and the exact result lengths worked out around them.
 */
#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace pembrel {

namespace {

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  // The extra byte is for the terminating NUL that EVP_EncodeBlock writes: 5 bytes need 8
  // characters, so 9 are reserved and the resize leaves 8.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  // OpenSSL's decoder is lenient about white space and padding; the key text must be exact.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::size_t padding = 0;
  // At most two "=" count as padding; a third stays in `body` and is refused there.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::string_view body = text.substr(0, text.size() - padding);
  if (!std::all_of(body.begin(), body.end(), isBase64Character)) {
    return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  if (text.empty()) {
    return bytes;
  }
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" gives 3, and taking off 2 leaves the
  // single byte "M".
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

}  // namespace pembrel
