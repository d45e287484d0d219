// Addresses that pages choose: the store item reader answers an identifier or nothing, and the
// origin comparison is symmetric and holds for an address and itself whenever it holds at all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browser/origin.h"
#include "browser/store_sentinel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string item = pembrel::browser::storeDetailID(text);
  if (!item.empty() && (item.size() != 32 || !std::all_of(item.begin(), item.end(), [](char c) {
                          return c >= 'a' && c <= 'p';
                        }))) {
    std::abort();
  }

  // Two addresses, split at the first line break.
  const size_t split = std::min(text.find('\n'), text.size());
  const std::string_view a = text.substr(0, split);
  const std::string_view b = text.substr(std::min(split + 1, text.size()));
  const bool same = pembrel::browser::sameOrigin(a, b);
  if (same != pembrel::browser::sameOrigin(b, a)) {
    std::abort();
  }
  if (same && !pembrel::browser::sameOrigin(a, a)) {
    std::abort();
  }
  return 0;
}
