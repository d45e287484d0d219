/*
 * Checks newerVersion(a, b), which is true when a is the later version. Parts compare as numbers,
 * so 1.10 is newer than 1.9. A missing or unreadable part counts as 0: 1.x.5 reads as 1.0.5, and
 * vv1.0.4 as 0.0.4.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace pembrel::update {
namespace {

TEST(NewerVersion, ComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.3", "1.0.3", false},
      {"v1.0.3", "1.0.3", false},
      {"1.0.3", "v1.0.3.0", false},
      {"1.0.10", "1.0.3", true},
      {"1.10", "1.9", true},
      {"1.9", "1.10", false},
      {" 1.0.4\n", "1.0.3", true},
      {"1.0.3.1", "1.0.3", true},
      {"2", "1.99.99", true},
      {"1.x.5", "1.0.4", true},
      {"vv1.0.4", "1.0.3", false},
      {"", "0", false},
      {"1.0.99999999999999999999", "1.0.1", false},  // too large to hold: counts as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace pembrel::update
