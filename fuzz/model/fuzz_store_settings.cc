// The store's "settings" record read from arbitrary bytes.
#include "stored_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto destination = pembrel::model::Defaults();
  return pembrel::model::fuzzStoredRecord(data, size, destination);
}
