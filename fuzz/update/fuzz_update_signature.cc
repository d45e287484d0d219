// The ".minisig" reader, and the check of the parsed signature against the built-in key over
// the input itself: neither may crash, and no input can carry a signature by that key.
#include <cstdlib>

#include "update/minisign.h"
#include "update/signing_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pembrel::Result<pembrel::update::Signature> signature = pembrel::update::parseSignature(text);
  if (!signature) {
    return 0;
  }
  static const pembrel::update::PublicKey key =
      pembrel::update::parsePublicKey(pembrel::update::kUpdateSigningKey).value();
  pembrel::update::Signature sameKey = signature.value();
  sameKey.keyID = key.keyID;
  if (pembrel::update::verify(key, sameKey, text)) {
    std::abort();
  }
  return 0;
}
