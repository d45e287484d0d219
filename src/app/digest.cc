#include "app/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

namespace pembrel::app {

std::string sha256Hex(std::string_view bytes, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    std::abort();  // SHA-256 is built into every OpenSSL; failing here means a broken library
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  const size_t kept = std::min<size_t>(length, size);
  for (size_t i = 0; i < kept; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace pembrel::app
