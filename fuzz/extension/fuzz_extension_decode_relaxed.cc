// The relaxed JSON reader of manifests and locale files. What it decodes, the manifest writer
// must write as JSON that reads back to the same text.
#include <cstdlib>

#include "extension/relaxed_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pembrel::Json value;
  if (!pembrel::extension::decodeRelaxed(
          std::string_view(reinterpret_cast<const char*>(data), size), value)) {
    return 0;
  }
  const std::string written = pembrel::extension::encodeSorted(value);
  pembrel::Json reread;
  if (!pembrel::extension::decodeRelaxed(written, reread) ||
      pembrel::extension::encodeSorted(reread) != written) {
    std::abort();
  }
  return 0;
}
