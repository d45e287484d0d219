// Finding the archive inside CRX2 and CRX3 files: the result must be a view of the input's tail.
#include <cstdlib>

#include "extension/crx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view crx(reinterpret_cast<const char*>(data), size);
  auto archive = pembrel::extension::zipPayload(crx);
  if (archive.ok() &&
      (archive.value().size() < 4 ||
       archive.value().data() + archive.value().size() != crx.data() + crx.size())) {
    std::abort();
  }
  return 0;
}
