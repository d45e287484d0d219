// The version comparison of the service's answer with the running version: two versions are
// never each newer than the other, and none is newer than itself.
#include <cstdlib>

#include "update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t split = text.find('\n');
  const std::string_view a = text.substr(0, split);
  const std::string_view b = split == std::string_view::npos ? "" : text.substr(split + 1);
  if ((pembrel::update::newerVersion(a, b) && pembrel::update::newerVersion(b, a)) ||
      pembrel::update::newerVersion(a, a)) {
    std::abort();
  }
  return 0;
}
