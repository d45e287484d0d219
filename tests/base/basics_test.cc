/*
 * Pins down the small helpers that other code builds on: errors, results, identifiers, strings and
 * JSON reading. Errors are compared by identity and not by text, and that identity has to survive
 * wrapping and joining. Readers and parsers report bad input through a returned error and leave
 * the caller's variable as it was.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/error.h"
#include "base/id.h"
#include "base/json.h"
#include "base/strings.h"

namespace pembrel {
namespace {

TEST(Error, SharedErrorsAreRecognisedByIdentityThroughWrapping) {
  static const Error unavailable("The store is unavailable");
  // The same text in a separate object: it must not match, so callers have to compare against the
  // one shared error.
  const Error sameText("The store is unavailable");
  const Error wrapped = Error::wrap("Download failed: %w", unavailable);

  EXPECT_EQ(wrapped.message(), "Download failed: The store is unavailable");
  EXPECT_TRUE(wrapped.is(unavailable));
  EXPECT_FALSE(wrapped.is(sameText));
  EXPECT_FALSE(sameText == unavailable);
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_TRUE(*wrapped.cause() == unavailable);
}

TEST(Error, JoinKeepsASingleErrorAndJoinsSeveralByLine) {
  // No errors gives an empty optional, which is different from an error with an empty message.
  EXPECT_FALSE(joinErrors({}).has_value());
  const Error one("one");
  EXPECT_TRUE(*joinErrors({one}) == one);
  EXPECT_EQ(joinErrors({one, Error("two")})->message(), "one\ntwo");
}

TEST(Result, CarriesValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error("no");
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 3);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "no");
  Status fine;
  EXPECT_TRUE(fine.ok());
}

TEST(Id, TwentyFourLowerCaseHexDigitsAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = newID();
    ASSERT_EQ(id.size(), 24u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Strings, TrimsAndFindsUnicodeSpace) {
  EXPECT_EQ(trimSpace("  a b \t\n"), "a b");
  // These spaces take two or three bytes each in UTF-8, so trimming has to work on whole
  // characters and not on single bytes.
  EXPECT_EQ(trimSpace("\u00a0\u3000x\u2003"), "x");
  EXPECT_EQ(trimSpace(" \u00a0 "), "");
  EXPECT_TRUE(containsSpace("a\u2009b"));
  EXPECT_FALSE(containsSpace("a%20b"));
}

TEST(Strings, QuotesWithEscapes) {
  EXPECT_EQ(quote("plain"), "\"plain\"");
  EXPECT_EQ(quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
  // A control character and a byte that is not valid UTF-8 are written as hex, while a valid
  // character such as é stays readable.
  EXPECT_EQ(quote("\x01\xff"), "\"\\x01\\xff\"");
  EXPECT_EQ(quote("é"), "\"é\"");
}

TEST(Strings, FormatsNumbersShortest) {
  EXPECT_EQ(formatNumber(0.5), "0.5");
  EXPECT_EQ(formatNumber(3), "3");
  // All 17 digits are needed here: the shorter 0.3 would read back as a different double.
  EXPECT_EQ(formatNumber(0.1 + 0.2), "0.30000000000000004");
}

TEST(Json, ReadsPresentMembersAndKeepsMissingOnes) {
  const Json object = Json::parse(R"({"width": 300, "name": "x", "list": null, "flag": true})");
  int width = 1;
  int height = 2;
  std::string name;
  // Starts filled to show the difference between null and missing: a null member empties the list,
  // while the missing height keeps its 2.
  std::vector<int> list = {1, 2};
  bool flag = false;
  EXPECT_TRUE(readMember(object, "width", width).ok());
  EXPECT_TRUE(readMember(object, "height", height).ok());
  EXPECT_TRUE(readMember(object, "name", name).ok());
  EXPECT_TRUE(readMember(object, "list", list).ok());
  EXPECT_TRUE(readMember(object, "flag", flag).ok());
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(name, "x");
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(flag);
}

TEST(Json, RefusesMistypedMembers) {
  // A string, a fraction, a number above the 32-bit maximum of 2147483647, and an array. None may
  // be converted or cut to fit.
  const struct {
    const char* json;
  } cases[] = {{R"({"v": "300"})"}, {R"({"v": 1.5})"}, {R"({"v": 3000000000})"}, {R"({"v": [1]})"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    int value = 7;
    const Status read = readMember(Json::parse(c.json), "v", value);
    ASSERT_FALSE(read.ok());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(read.error().message().rfind("\"v\": expected a whole number", 0), 0u)
        << read.error().message();
    EXPECT_EQ(value, 7);
  }
}

TEST(Json, ParseErrorsAreSentences) {
  // Text that breaks off, a number beyond the range of a double, and half of a surrogate pair.
  for (const char* text : {"{\"a\": ", "[1e400]", "\"\\ud800\""}) {
    SCOPED_TRACE(text);
    Result<Json> broken = parseJson(text);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().message().find("not valid JSON"), std::string::npos);
  }
}

}  // namespace
}  // namespace pembrel
