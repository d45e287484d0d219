// The store's "shortcuts" record read from arbitrary bytes.
#include "model/shortcuts.h"
#include "stored_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto destination = pembrel::model::Customisations{};
  return pembrel::model::fuzzStoredRecord(data, size, destination);
}
