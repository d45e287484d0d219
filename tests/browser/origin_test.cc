/*
 * Checks that two addresses share an origin just when both parse and their scheme, host and port
 * agree, whatever their path, query, user name or letter case.
 */
#include "browser/origin.h"

#include <gtest/gtest.h>

#include <string>

namespace pembrel::browser {
namespace {

TEST(SameOrigin, ComparesSchemeAndHostWithPortIgnoringCase) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // Port 65536 is one past the largest possible port, so that address does not parse.
  const Case cases[] = {
      {"https://a.test/one", "https://a.test/two?x=1#y", true},
      {"HTTPS://A.Test/", "https://a.test/page", true},
      {"http://a.test:8080/", "http://A.TEST:8080/b", true},
      {"https://user@a.test/", "https://a.test/", true},  // who signs in is not the origin
      {"http://[::1]:8080/", "http://[::1]:8080/x", true},
      {"https://a.test/", "http://a.test/", false},
      {"https://a.test/", "https://b.test/", false},
      {"https://sub.a.test/", "https://a.test/", false},
      {"https://a.test/", "https://a.test:8443/", false},
      {"http://[::1]:8080/", "http://[::1]:8081/", false},
      // Both must parse: the same unreadable text twice is no origin at all.
      {"http://exa mple.com/", "http://exa mple.com/", false},
      {"https://a.test/", "http://a.test:65536/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The swapped order catches a comparison that parses or lowercases just one of its arguments.
    EXPECT_EQ(sameOrigin(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace pembrel::browser
