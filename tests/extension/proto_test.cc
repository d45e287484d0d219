/*
 * Feeds hand-made Protocol Buffers messages to protoFields, which splits a message into its
 * length-delimited fields, and checks how onlyField looks one up in the result. The messages are
 * put together from varint and lengthField, so single bytes can be cut off or changed. Broken
 * input falls into two errors that the tests keep apart: incomplete when the bytes run out,
 * invalid when no further bytes could mend them.
 */
#include "extension/proto.h"

#include <gtest/gtest.h>

#include "extension/errors.h"
#include "packages.h"

namespace pembrel::extension {
namespace {

using testing::lengthField;
using testing::varint;

TEST(ProtoFields, ReturnsLengthDelimitedFieldsInOrderAsViews) {
  // The varint, 64-bit and 32-bit fields in the middle must be stepped over by their exact size,
  // or the filler letters would be read as keys. The key of field 10000 is 80002, which takes
  // three varint bytes; with one length byte, its value starts at offset 4.
  const std::string message = lengthField(10000, "signed") + varint(2 << 3 | 0) + varint(300) +
                              varint(3 << 3 | 1) + std::string(8, 'x') + varint(4 << 3 | 5) +
                              std::string(4, 'y') + lengthField(2, "proof one") +
                              lengthField(2, "") + lengthField(2, "proof two");
  Result<std::vector<protoField>> fields = protoFields(message);
  ASSERT_TRUE(fields.ok()) << fields.error().message();
  ASSERT_EQ(fields.value().size(), 4u);
  EXPECT_EQ(fields.value()[0].number, 10000u);
  EXPECT_EQ(fields.value()[0].value, "signed");
  EXPECT_EQ(fields.value()[1].value, "proof one");
  EXPECT_EQ(fields.value()[2].value, "");
  EXPECT_EQ(fields.value()[3].value, "proof two");
  // Views into the input, not copies.
  EXPECT_EQ(fields.value()[0].value.data(), message.data() + 3 + 1);
  EXPECT_TRUE(protoFields("").value().empty());
}

TEST(ProtoFields, RefusesBrokenInput) {
  const Error* invalid = &headerInvalidError();
  const Error* incomplete = &headerIncompleteError();
  // Nine bytes carry 63 bits and the tenth adds the last, giving 2^64 - 1. A final 02 would need a
  // 65th bit, and 81 01 would make eleven bytes, so both are invalid.
  const std::string tenByteVarint = "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01";
  // In the last case the length itself is a valid varint, but far more than the bytes left; adding
  // it to a position could wrap around, so it must be compared with what remains. The key built
  // from 2^32 has field number 2^29, one above the limit.
  const std::pair<std::string, const Error*> cases[] = {
      {"\x80", incomplete},                       // key ends inside its varint
      {varint(1 << 3 | 2) + "\x85", incomplete},  // length ends inside its varint
      {varint(1 << 3 | 2) + varint(5) + "abcd", incomplete},
      {varint(1 << 3 | 1) + "1234567", incomplete},  // fixed 64 bits cut short
      {varint(1 << 3 | 5) + "123", incomplete},      // fixed 32 bits cut short
      {varint(1 << 3 | 0), incomplete},              // varint value missing
      {varint(1 << 3 | 3), invalid},                 // group start
      {varint(1 << 3 | 4), invalid},                 // group end
      {varint(1 << 3 | 6), invalid},
      {varint(1 << 3 | 7), invalid},
      {varint(0 << 3 | 2) + varint(0), invalid},                  // field number 0
      {varint(std::uint64_t{1} << 32 | 2) + varint(0), invalid},  // number above 2^29 - 1
      {varint(1 << 3 | 0) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", invalid},
      {varint(1 << 3 | 0) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x81\x01", invalid},
      {varint(1 << 3 | 2) + "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", incomplete},
  };
  for (const auto& [message, error] : cases) {
    SCOPED_TRACE(::testing::PrintToString(message));
    Result<std::vector<protoField>> fields = protoFields(message);
    ASSERT_FALSE(fields.ok());
    EXPECT_EQ(fields.error(), *error) << fields.error().message();
  }
  // The limits themselves are fine.
  EXPECT_TRUE(protoFields(varint(1 << 3 | 0) + tenByteVarint).ok());
  EXPECT_EQ(protoFields(varint(((std::uint64_t{1} << 29) - 1) << 3 | 2) + varint(1) + "z")
                .value()
                .at(0)
                .number,
            536870911u);
}

TEST(OnlyField, CountsAFieldOnlyWhenItOccursOnce) {
  const std::vector<protoField> fields = {{1, "a"}, {2, "b"}, {2, "c"}};
  // A null result stands for a missing field and for a repeated one alike, so a caller cannot pick
  // one of two values by accident.
  ASSERT_NE(onlyField(fields, 1), nullptr);
  EXPECT_EQ(*onlyField(fields, 1), "a");
  EXPECT_EQ(onlyField(fields, 2), nullptr);
  EXPECT_EQ(onlyField(fields, 3), nullptr);
}

}  // namespace
}  // namespace pembrel::extension
