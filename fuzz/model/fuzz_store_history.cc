// The store's "history" record read from arbitrary bytes.
#include "stored_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto destination = std::vector<pembrel::model::Visit>{};
  return pembrel::model::fuzzStoredRecord(data, size, destination);
}
