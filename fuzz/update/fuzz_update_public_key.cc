// The minisign public key reader: a key it accepts names a 16-digit identifier.
#include <cstdlib>

#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pembrel::Result<pembrel::update::PublicKey> key =
      pembrel::update::parsePublicKey(std::string_view(reinterpret_cast<const char*>(data), size));
  if (key && pembrel::update::keyIDText(key.value().keyID).size() != 16) {
    std::abort();
  }
  return 0;
}
