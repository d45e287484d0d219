/*
 * Turns bytes from OpenSSL's random generator into hexadecimal text, and aborts the process rather
 * than return anything when the generator fails.
 */
#include "base/id.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pembrel {

std::string randomHex(size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::fputs("pembrel: the system's random source failed\n", stderr);
    std::abort();
  }
  std::string text;
  text.reserve(count * 2);
  for (unsigned char byte : bytes) {
    // High half first: the byte 0xA7 gives 'a' (10), then '7'.
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string newID() {
  return randomHex(12);
}

}  // namespace pembrel
