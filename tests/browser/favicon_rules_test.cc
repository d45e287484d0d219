/*
 * Checks the size limits for a favicon by trying values on both sides of each: 0 and 1, then
 * 1048575 and 1048576 bytes.
 */
#include "browser/favicon_rules.h"

#include <gtest/gtest.h>

namespace pembrel::browser {
namespace {

TEST(FaviconSizeAccepted, KeepsIconsFromOneByteToJustBelowOneMebibyte) {
  struct Case {
    std::size_t size;
    bool accepted;
  };
  const Case cases[] = {
      {0, false},  // an empty icon keeps the previous one
      {1, true},  {4096, true}, {1048575, true}, {1048576, false}, {2 * 1048576, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faviconSizeAccepted(c.size), c.accepted) << c.size;
  }
}

}  // namespace
}  // namespace pembrel::browser
