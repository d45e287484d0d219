/*
 * Pins the exact text forms of identifiers, error codes and version numbers on the WebView2 side.
 * Most tests walk a table of inputs through one function and compare the value, the formatted text
 * or the full error message. Parsing is checked together with its way back to text, so a change to
 * either side shows here. The messages are compared word for word, so rewording one means changing
 * its case too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "browser/webview2/edge/guid.h"
#include "browser/webview2/edge/hresult.h"
#include "browser/webview2/loader/version.h"

namespace pembrel::webview2 {
namespace {

// The same identifier as in the texts below, split into fields: the last two text groups, 9923 and
// 137112F4C4CC, are the eight bytes of the array in reading order.
constexpr GUID kExecuteScriptHandler{
    0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x71, 0x12, 0xF4, 0xC4, 0xCC}};

TEST(GuidText, AcceptedFormsParseToTheSameIdentifier) {
  // Braces and dashes may be left out and letter case does not matter: 38, 36 and 32 characters
  // are the accepted lengths.
  for (const char* text : {
           "{49511172-CC67-4BCA-9923-137112F4C4CC}",
           "{49511172-cc67-4bca-9923-137112f4c4cc}",
           "49511172-CC67-4BCA-9923-137112F4C4CC",
           "49511172CC674BCA9923137112F4C4CC",
           "49511172cc674bca9923137112f4c4cc",
       }) {
    SCOPED_TRACE(text);
    const std::optional<GUID> guid = NewGUID(text);
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(*guid, kExecuteScriptHandler);
  }
}

TEST(GuidText, MalformedTextsGiveNone) {
  // Several of these have an accepted length and differ only in one character or in where a dash
  // stands, so checking the length alone would let them through.
  for (const char* text : {
           "",
           "{49511172-CC67-4BCA-9923-137112F4C4CC",    // 37 characters
           "{49511172-CC67-4BCA-9923-137112F4C4CC}}",  // 39 characters
           "(49511172-CC67-4BCA-9923-137112F4C4CC)",   // not braces
           "49511172-CC674-BCA-9923-137112F4C4CC",     // misplaced dash
           "4951117-2CC67-4BCA-9923-137112F4C4CC",     // misplaced dash
           "49511172-CC67-4BCA-9923-137112F4C4CG",     // not a hexadecimal digit
           "49511172CC674BCA9923137112F4C4C",          // 31 digits
           "49511172-CC67-4BCA-9923+137112F4C4CC",     // dash replaced
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(NewGUID(text).has_value());
  }
}

TEST(GuidText, CanonicalFormIsUpperCaseWithBracesAndRoundTrips) {
  EXPECT_EQ(guidString(kExecuteScriptHandler), "{49511172-CC67-4BCA-9923-137112F4C4CC}");
  EXPECT_EQ(guidString(kIUnknownGUID), "{00000000-0000-0000-C000-000000000046}");
  // No identifier is written as the all-zero one, so the result has the same shape in either case.
  EXPECT_EQ(guidString(std::nullopt), "{00000000-0000-0000-0000-000000000000}");
  const std::string lower = "{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}";
  // The input is lower case, so this shows that the text is built anew from the parsed value and
  // not passed through.
  EXPECT_EQ(guidString(NewGUID(lower)), "{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}");
  std::string digits;
  // The leading zero is kept: the number always fills eight digits.
  putUint32Hex(digits, 0x0badF00d);
  EXPECT_EQ(digits, "0BADF00D");
}

TEST(HresultText, FailedCallsNameTheCodeInEightLowerCaseDigits) {
  EXPECT_EQ(hresultError(kE_NOINTERFACE).message(), "WebView2 HRESULT 0x80004002");
  EXPECT_EQ(hresultError(kE_INVALIDARG).message(), "WebView2 HRESULT 0x80070057");
  // The code is a signed 32-bit number but is printed by its bits, so -1 becomes ffffffff and not
  // a minus sign with a 1.
  EXPECT_EQ(hresultError(-1).message(), "WebView2 HRESULT 0xffffffff");
  EXPECT_EQ(hex08(0x2a), "0000002a");
}

TEST(RuntimeVersion, ParsesPartsAndChannel) {
  struct Case {
    const char* text;
    Version expected;
    const char* formatted;
  };
  // Missing parts become 0 and are written out again, so "7" comes back as 7.0.0.0. The channel is
  // everything after the space, further spaces included. A single sign before a number is
  // accepted, and a plus is not kept: "-1.+2.0.0" is formatted as -1.2.0.0. 2147483647 is the
  // largest value a part can hold.
  const Case cases[] = {
      {"120.0.2210.91", {120, 0, 2210, 91, ""}, "120.0.2210.91"},
      {"121.0.2277.4 beta", {121, 0, 2277, 4, "beta"}, "121.0.2277.4 beta"},
      {"120.0.1", {120, 0, 1, 0, ""}, "120.0.1.0"},
      {"7", {7, 0, 0, 0, ""}, "7.0.0.0"},
      {"1.2.3.4 dev build", {1, 2, 3, 4, "dev build"}, "1.2.3.4 dev build"},
      {"-1.+2.0.0", {-1, 2, 0, 0, ""}, "-1.2.0.0"},
      {"2147483647.0.0.0", {2147483647, 0, 0, 0, ""}, "2147483647.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Version> parsed = parseVersion(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_EQ(parsed.value().major, c.expected.major);
    EXPECT_EQ(parsed.value().minor, c.expected.minor);
    EXPECT_EQ(parsed.value().patch, c.expected.patch);
    EXPECT_EQ(parsed.value().build, c.expected.build);
    EXPECT_EQ(parsed.value().channel, c.expected.channel);
    EXPECT_EQ(versionText(parsed.value()), c.formatted);
  }
}

TEST(RuntimeVersion, RefusesMalformedTextsNamingThePart) {
  // An error quotes the part as it was found. The leading space in " 1.2" stays in the major part
  // and does not start a channel, an empty part between two dots is refused and not taken as 0,
  // and 2147483648 is one more than fits.
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3.4.5", "too many version parts"},
      {"1.x", "bad minor version: \"x\" is not a decimal number"},
      {"", "bad major version: \"\" is not a decimal number"},
      {" 1.2", "bad major version: \" 1\" is not a decimal number"},
      {"Application", "bad major version: \"Application\" is not a decimal number"},
      {"1.2..4", "bad patch version: \"\" is not a decimal number"},
      {"1.2.3.2147483648", "bad build version: \"2147483648\" does not fit 32 bits"},
      {"1.2.3.0x10", "bad build version: \"0x10\" is not a decimal number"},
      {"1.+-2", "bad minor version: \"+-2\" is not a decimal number"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    Result<Version> parsed = parseVersion(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message(), message);
  }
}

TEST(RuntimeVersion, ComparesNumbersInOrderIgnoringTheChannel) {
  struct Case {
    const char* v1;
    const char* v2;
    int expected;
  };
  // The first part that differs decides: 86 against 85 gives 1 although every later part is larger
  // on the other side. Missing parts count as 0, so 120.0.1 equals 120.0.1.0.
  const Case cases[] = {
      {"120.0.1.0 beta", "120.0.1", 0},
      {"86.0.616.0", "85.9.9999.9999", 1},
      {"86.0.616.0", "86.0.616.1", -1},
      {"100.0.0.0", "99.0.0.0", 1},  // numeric, not text, order
      {"1.10", "1.9", 1},
      {"1.2.3.4 canary", "1.2.3.4 dev", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.v1) + " vs " + c.v2);
    Result<int> order = CompareBrowserVersions(c.v1, c.v2);
    ASSERT_TRUE(order.ok()) << order.error().message();
    EXPECT_EQ(order.value(), c.expected);
  }
}

TEST(RuntimeVersion, CompareNamesTheBadText) {
  // The prefix v1 or v2 tells which argument was bad; the rest is the message parseVersion gives
  // for that text.
  Result<int> first = CompareBrowserVersions("1.x", "1.0");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().message(),
            "v1 invalid: bad minor version: \"x\" is not a decimal number");
  Result<int> second = CompareBrowserVersions("1.0", "1.2.3.4.5");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "v2 invalid: too many version parts");
}

}  // namespace
}  // namespace pembrel::webview2
