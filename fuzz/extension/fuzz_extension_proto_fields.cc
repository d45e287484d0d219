// Protocol Buffers fields of a CRX header: every value must view the input itself.
#include <cstdlib>

#include "extension/proto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto fields = pembrel::extension::protoFields(input);
  if (fields.ok()) {
    for (const auto& field : fields.value()) {
      if (field.number < 1 || field.value.data() < input.data() ||
          field.value.data() + field.value.size() > input.data() + input.size()) {
        std::abort();
      }
    }
  }
  return 0;
}
