/*
 * Checks the reader that accepts JSON as people write it, with a byte order mark, comments and
 * trailing commas, and the writer that gives it back in one fixed layout. Numbers keep their
 * original text between the two, so a document can be rewritten without changing them. The first
 * test sends each value through both, which means a fault in the writer can show up there as well.
 */
#include "extension/relaxed_json.h"

#include <gtest/gtest.h>

#include "extension/errors.h"

namespace pembrel::extension {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the test goes on with whatever the value holds.
Json decode(std::string_view text) {
  Json value;
  Status status = decodeRelaxed(text, value);
  EXPECT_TRUE(status.ok()) << text << ": " << status.error().message();
  return value;
}

TEST(DecodeRelaxed, ToleratesWhatAuthorsWrite) {
  // Comment marks and commas inside strings must survive, even after an escaped quote. A trailing
  // comma counts as such even with a comment between it and the bracket, and of two members with
  // the same name the last one wins.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF{\"a\": \"b\"}", R"({"a":"b"})"},
      {"{\n  // a comment\n  \"a\": \"b\", // another\n}", R"({"a":"b"})"},
      {"[1, /* last */ ]", "[1]"},
      {"{/* block\n comment */\"a\": [\"x\", \"y\",\n  ],\n}", R"({"a":["x","y"]})"},
      {R"({"url": "https://example.com/*", "c": "/* not a comment */"})",
       R"({"c":"/* not a comment */","url":"https://example.com/*"})"},
      {R"({"q": "say \"hi\", // still text", "n": null, "t": true})",
       R"({"n":null,"q":"say \"hi\", // still text","t":true})"},
      {R"({"s": "a,}"})", R"({"s":"a,}"})"},
      {"[1, 2,\t\r\n]", "[1,2]"},
      {"\"just text\"", R"("just text")"},
      {"{\"a\": 1, \"a\": 2}", R"({"a":2})"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Json value = decode(text);
    // Numbers are held as text; compare them through the sorted writer.
    std::string compact = encodeSorted(value);
    // Line breaks inside strings are written as escapes, so every bare one is layout and can go.
    compact.erase(std::remove_if(compact.begin(), compact.end(), [](char c) { return c == '\n'; }),
                  compact.end());
    std::string spaced;
    bool inString = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
      // A quote after a backslash belongs to the text and does not end the string, so in "say
      // \"hi\", // still text" the spaces stay. This looks back one character, so no case may have
      // a string that ends in a backslash.
      if (compact[i] == '"' && (i == 0 || compact[i - 1] != '\\')) {
        inString = !inString;
      }
      if (inString || compact[i] != ' ') {
        spaced += compact[i];
      }
    }
    EXPECT_EQ(spaced, expected);
  }
}

TEST(DecodeRelaxed, KeepsNumbersExactlyAsWritten) {
  // Read as floating point, 1.50 would lose its zero and the 23-digit number its last digits.
  const Json value = decode(R"([1.50, 1e2, -0, 12345678901234567890123, 0.1])");
  ASSERT_EQ(value.size(), 5u);
  const char* expected[] = {"1.50", "1e2", "-0", "12345678901234567890123", "0.1"};
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(isNumberText(value[i]));
    EXPECT_EQ(numberText(value[i]), expected[i]);
  }
}

TEST(DecodeRelaxed, ReportsBrokenText) {
  Json value;
  // The value before the comment is complete, yet the whole text is refused.
  Status unterminated = decodeRelaxed("{\"a\": 1} /* never closed", value);
  ASSERT_FALSE(unterminated.ok());
  EXPECT_EQ(unterminated.error(), unterminatedCommentError());

  for (const char* text : {"{} {}", "{\"a\": 1} x", "[] 1", "\"a\" \"b\""}) {
    SCOPED_TRACE(text);
    Status trailing = decodeRelaxed(text, value);
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(trailing.error(), trailingContentError());
    EXPECT_EQ(trailing.error().message(), "unexpected content after the JSON value");
  }

  // These fail within the value itself, so they must not be reported as trailing content. The JSON
  // library's own prefix must be gone from the message, which ends up inside sentences such as the
  // manifest error.
  for (const char* text : {"", "{", "{\"a\" 1}", "[1,,2]", "{'a': 1}", "nul"}) {
    SCOPED_TRACE(text);
    Status broken = decodeRelaxed(text, value);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error(), trailingContentError());
    EXPECT_FALSE(broken.error().message().starts_with("[json.exception"))
        << broken.error().message();
  }
}

TEST(DecodeRelaxed, RefusesDocumentsNestedTooDeeply) {
  Json value;
  // A depth of 1000 is the last one accepted; one more level is refused with an error.
  EXPECT_TRUE(decodeRelaxed(std::string(1000, '[') + std::string(1000, ']'), value).ok());
  Status deep = decodeRelaxed(std::string(1001, '[') + std::string(1001, ']'), value);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message(), "the JSON value is nested too deeply");
}

TEST(EncodeSorted, WritesMembersSortedWithTwoSpaceIndent) {
  const Json value = decode(
      R"({"b": [1.0, {"z": true, "a": null}], "a": "<all_urls> & \"q\"\n\u2028", "c": {}, "d": []})");
  // Sorting applies at every level, while arrays keep their order and empty containers stay on one
  // line. The line separator U+2028 is written as an escape, but <, > and & are not, and a line
  // break ends the text.
  EXPECT_EQ(encodeSorted(value),
            "{\n"
            "  \"a\": \"<all_urls> & \\\"q\\\"\\n\\u2028\",\n"
            "  \"b\": [\n"
            "    1.0,\n"
            "    {\n"
            "      \"a\": null,\n"
            "      \"z\": true\n"
            "    }\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": []\n"
            "}\n");
}

}  // namespace
}  // namespace pembrel::extension
