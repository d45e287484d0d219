/*
 * Checks the macros that return early on an error and otherwise go on with the value. Small
 * functions use them on parse, which refuses negative numbers with one shared error, so the tests
 * can see that this very error comes back.
 */
#include "base/try.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pembrel {
namespace {

const Error kRefused("The number is refused.");

Result<int> parse(int value) {
  if (value < 0) {
    return kRefused;
  }
  return value;
}

Status check(int value) {
  PEMBREL_TRY(parse(value));
  return {};
}

Result<int> doubled(int value) {
  PEMBREL_ASSIGN_OR_RETURN(const int parsed, parse(value));
  return parsed * 2;
}

Result<int> reassigned(int first, int second) {
  int total = 0;
  // Assigns to a variable that already exists, and the second use in the same scope must not clash
  // with the first.
  PEMBREL_ASSIGN_OR_RETURN(total, parse(first));
  PEMBREL_ASSIGN_OR_RETURN(const int more, parse(second));
  return total + more;
}

Result<std::unique_ptr<std::string>> moved() {
  // A unique_ptr cannot be copied, so this compiles only if the macro moves the value out.
  PEMBREL_ASSIGN_OR_RETURN(
      auto text, Result<std::unique_ptr<std::string>>(std::make_unique<std::string>("kept")));
  return text;
}

TEST(Try, ReturnsTheErrorItselfAndGoesOnWithTheValue) {
  EXPECT_TRUE(check(1).ok());
  EXPECT_EQ(check(-1).error(), kRefused);
  EXPECT_EQ(doubled(21).value(), 42);
  EXPECT_EQ(doubled(-1).error(), kRefused);
  EXPECT_EQ(reassigned(1, 2).value(), 3);
  EXPECT_EQ(reassigned(1, -2).error(), kRefused);
  EXPECT_EQ(*moved().value(), "kept");
}

}  // namespace
}  // namespace pembrel
