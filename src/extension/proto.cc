/*
 * Splits a Protocol Buffers message into its length-delimited fields without copying their bytes.
 * protoFields drives a Reader that moves forward through the input: a key, then the value its wire
 * type calls for, until the input ends exactly at a field boundary. The first error ends the parse
 * and no partial list is returned. onlyField then searches the finished list.
 */
#include "extension/proto.h"

#include "extension/errors.h"

namespace pembrel::extension {

namespace {

constexpr std::uint64_t kMaxFieldNumber = (1u << 29) - 1;

enum WireType : std::uint64_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kFixed32 = 5,
};

class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  bool atEnd() const { return at_ == input_.size(); }

  // Seven bits per byte, lowest group first; a set high bit means another byte follows. The bytes
  // AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
  Result<std::uint64_t> varint() {
    std::uint64_t value = 0;
    for (int index = 0;; ++index) {
      if (at_ == input_.size()) {
        return headerIncompleteError();
      }
      const auto byte = static_cast<std::uint8_t>(input_[at_++]);
      // The tenth byte holds only the 64th bit; anything more overflows.
      if (index == 9 && byte > 1) {
        return headerInvalidError();
      }
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
      if (byte < 0x80) {
        return value;
      }
    }
  }

  Result<std::string_view> take(std::uint64_t count) {
    // Compared with what is left rather than by adding to `at_`, since a huge `count` from the
    // input could make that sum wrap around.
    if (count > input_.size() - at_) {
      return headerIncompleteError();
    }
    const std::string_view bytes = input_.substr(at_, count);
    at_ += count;
    return bytes;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

}  // namespace

Result<std::vector<protoField>> protoFields(std::string_view message) {
  std::vector<protoField> fields;
  Reader reader(message);
  while (!reader.atEnd()) {
    Result<std::uint64_t> key = reader.varint();
    if (!key) {
      return key.error();
    }
    // The low three bits are the wire type, the rest the field number: key 0x12 is field 2,
    // length-delimited.
    const std::uint64_t number = key.value() >> 3;
    if (number < 1 || number > kMaxFieldNumber) {
      return headerInvalidError();
    }
    switch (key.value() & 7) {
      case kVarint: {
        if (Result<std::uint64_t> value = reader.varint(); !value) {
          return value.error();
        }
        break;
      }
      case kFixed64:
      case kFixed32: {
        const std::uint64_t size = (key.value() & 7) == kFixed64 ? 8 : 4;
        if (Result<std::string_view> value = reader.take(size); !value) {
          return value.error();
        }
        break;
      }
      case kLengthDelimited: {
        Result<std::uint64_t> length = reader.varint();
        if (!length) {
          return length.error();
        }
        Result<std::string_view> value = reader.take(length.value());
        if (!value) {
          return value.error();
        }
        // The range check above makes the narrowing to 32 bits lossless.
        fields.push_back({static_cast<std::uint32_t>(number), value.value()});
        break;
      }
      default:  // groups (3, 4) and the undefined types 6 and 7
        return headerInvalidError();
    }
  }
  return fields;
}

// The result points into `fields`, so it is valid only while that vector lives and is not changed.
const std::string_view* onlyField(const std::vector<protoField>& fields, std::uint32_t number) {
  const std::string_view* found = nullptr;
  for (const protoField& field : fields) {
    if (field.number == number) {
      if (found != nullptr) {
        return nullptr;
      }
      found = &field.value;
    }
  }
  return found;
}

}  // namespace pembrel::extension
