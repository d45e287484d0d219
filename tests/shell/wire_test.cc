/*
 * Checks the JSON messages between page and shell as plain text, without a window. What the page
 * sends goes through parsePageMessage, which gives either a Ready, a Call or a WindowOperation, or
 * an error. What the shell sends is written by result, error and event, then parsed again and
 * compared as JSON, so key order and spacing do not matter.
 */
#include "shell/wire.h"

#include <gtest/gtest.h>

#include <variant>

namespace pembrel::shell {
namespace {

TEST(WireTest, ReadsTheThreeMessageForms) {
  Result<wire::PageMessage> ready = wire::parsePageMessage(R"({"type":"ready"})");
  ASSERT_TRUE(ready);
  EXPECT_TRUE(std::holds_alternative<wire::Ready>(ready.value()));

  Result<wire::PageMessage> call =
      wire::parsePageMessage(R"({"type":"call","id":7,"method":"Command","args":["a","",""]})");
  ASSERT_TRUE(call);
  const auto& read = std::get<wire::Call>(call.value());
  EXPECT_EQ(read.id, 7);
  EXPECT_EQ(read.method, "Command");
  EXPECT_EQ(read.arguments, Json::parse(R"(["a","",""])"));

  // The id 8.0 is accepted because it is a whole number and reads as 8, while 1.5 is refused
  // further down.
  Result<wire::PageMessage> operation =
      wire::parsePageMessage(R"({"type":"window","id":8.0,"op":"setSize","args":[400,156]})");
  ASSERT_TRUE(operation);
  const auto& op = std::get<wire::WindowOperation>(operation.value());
  EXPECT_EQ(op.id, 8);
  EXPECT_EQ(op.op, "setSize");
  EXPECT_EQ(op.arguments, Json::parse("[400,156]"));
}

// Leaving out "args" is allowed, but an "args" that is not a list is refused.
TEST(WireTest, MissingArgumentsAreAnEmptyList) {
  Result<wire::PageMessage> call =
      wire::parsePageMessage(R"({"type":"call","id":1,"method":"Snapshot"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<wire::Call>(call.value()).arguments, Json::array());
}

TEST(WireTest, RefusesMalformedMessages) {
  const char* cases[] = {
      "",
      "not json",
      "[]",
      R"("text")",
      R"({})",
      R"({"type":7})",
      R"({"type":"shout"})",
      R"({"type":"call","method":"Snapshot","args":[]})",
      R"({"type":"call","id":"1","method":"Snapshot","args":[]})",
      R"({"type":"call","id":1.5,"method":"Snapshot","args":[]})",
      R"({"type":"call","id":1e300,"method":"Snapshot","args":[]})",
      R"({"type":"call","id":1,"args":[]})",
      R"({"type":"call","id":1,"method":"","args":[]})",
      R"({"type":"call","id":1,"method":["Snapshot"],"args":[]})",
      R"({"type":"call","id":1,"method":"Snapshot","args":{}})",
      R"({"type":"window","id":1,"args":[]})",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(wire::parsePageMessage(text)) << text;
  }
  // The message is otherwise well formed, so the length of the name alone must cause the refusal.
  const std::string longName(200, 'a');
  EXPECT_FALSE(wire::parsePageMessage(R"({"type":"call","id":1,"method":")" + longName + "\"}"));
  // The text argument alone fills the size limit, and the JSON around it takes the message over.
  const std::string huge = R"({"type":"call","id":1,"method":"Navigate","args":[")" +
                           std::string(wire::kMaxMessageBytes, 'x') + "\"]}";
  EXPECT_FALSE(wire::parsePageMessage(huge));
}

TEST(WireTest, WritesAnswersAndEventsAsThePageReadsThem) {
  EXPECT_EQ(Json::parse(wire::result(3, Json::parse(R"({"a":1})"))),
            Json::parse(R"({"type":"result","id":3,"result":{"a":1}})"));
  // A null result is still written as a key, so the page gets an answer to its id.
  EXPECT_EQ(Json::parse(wire::result(4, nullptr)),
            Json::parse(R"({"type":"result","id":4,"result":null})"));
  EXPECT_EQ(Json::parse(wire::error(5, "Tab no longer exists")),
            Json::parse(R"({"type":"error","id":5,"error":"Tab no longer exists"})"));
  EXPECT_EQ(Json::parse(wire::event("browser:ctrl", true)),
            Json::parse(R"({"type":"event","name":"browser:ctrl","data":true})"));
}

TEST(WireTest, InvalidUtf8InAnAnswerIsReplacedNotFatal) {
  // 0xE9 starts a three-byte UTF-8 sequence, but nothing follows it. It comes out as the three
  // bytes EF BF BD, the replacement character, and the message stays valid JSON.
  const std::string broken = std::string("caf") + static_cast<char>(0xE9);
  const std::string text = wire::error(1, broken);
  Result<Json> parsed = parseJson(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed.value()["error"], "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pembrel::shell
