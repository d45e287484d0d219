// CRX3 verification of hostile packages. The identifier is that of sixteen zero bytes, so the
// fuzzer can reach the signature checks by declaring it.
#include <cstdlib>

#include "extension/crx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view package(reinterpret_cast<const char*>(data), size);
  auto verified = pembrel::extension::VerifyCRX(package, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  if (verified.ok()) {
    // Only a real signature by the identifier's key passes; a fuzzer cannot forge one.
    std::abort();
  }
  return 0;
}
