#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

// The small part of the Protocol Buffers wire format that a CRX3 header needs.
namespace pembrel::extension {

// One length-delimited field; `value` views the parsed input, it is not a copy.
struct protoField {
  std::uint32_t number = 0;
  std::string_view value;
};

// The length-delimited fields of a message in input order (repeated numbers stay separate);
// other wire types are checked and skipped. Errors: headerInvalidError() for a bad key, wire
// type or over-long varint, headerIncompleteError() for input that ends inside a field.
Result<std::vector<protoField>> protoFields(std::string_view message);

// The value of field `number` when it occurs exactly once; absent and repeated fields alike
// give nothing, so a forged second copy can never be the one that counts.
const std::string_view* onlyField(const std::vector<protoField>& fields, std::uint32_t number);

}  // namespace pembrel::extension
