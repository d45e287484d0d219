// Any text either fails to parse or yields a URL whose text form parses again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pembrel::Result<pembrel::Url> url = pembrel::Url::parse(text);
  if (!url.ok()) {
    return 0;
  }
  const std::string written = url.value().toString();
  pembrel::Result<pembrel::Url> again = pembrel::Url::parse(written);
  if (!again.ok() || again.value().toString() != written) {
    std::abort();
  }
  return 0;
}
