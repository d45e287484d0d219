#pragma once

// Whatever bytes a store file holds, decoding either refuses them with a message or gives a
// record that the store writes back and reads again unchanged: a record accepted at start must
// survive its next save.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/store.h"

namespace pembrel::model {

template <StoredRecord Record>
int fuzzStoredRecord(const std::uint8_t* data, std::size_t size, const Record& destination) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Result<Record> decoded = decodeStoredValue(bytes, &destination);
  if (!decoded) {
    if (decoded.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  const std::string written = dumpJson(toJson(decoded.value()), 2) + "\n";
  const Result<Record> again = decodeStoredValue(written, &destination);
  if (!again || !(again.value() == decoded.value())) {
    std::abort();
  }
  return 0;
}

}  // namespace pembrel::model
