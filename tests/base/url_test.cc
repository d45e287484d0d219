/*
 * Checks how addresses are parsed, written back and refused, along with the helpers for hosts and
 * queries. Parsing tidies the form without changing where an address leads, and input whose
 * destination would be in doubt gives an error. The round-trip table compares text, host name and
 * port after one parse.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace pembrel {
namespace {

// The host is given without IPv6 brackets, and the port is empty when the input names none.
struct RoundTrip {
  const char* input;
  const char* text;
  const char* host;
  const char* port;
};

TEST(Url, ParsesAndWritesConventionalForms) {
  // The scheme becomes lower case while the host keeps its case. Spaces become %20 in path, query
  // and fragment, but escapes already present, such as %41, are not decoded. A colon without a
  // port is dropped, whereas a bare question mark stays.
  const RoundTrip cases[] = {
      {"https://example.com", "https://example.com", "example.com", ""},
      {"https://Example.COM/Path", "https://Example.COM/Path", "Example.COM", ""},
      {"http://localhost:3000/a b?q=a b#f g", "http://localhost:3000/a%20b?q=a%20b#f%20g",
       "localhost", "3000"},
      {"http://[::1]:8080/", "http://[::1]:8080/", "::1", "8080"},
      {"http://[::]/x", "http://[::]/x", "::", ""},
      {"https://user:pw@host.example:443/p", "https://user:pw@host.example:443/p", "host.example",
       "443"},
      {"file:///C:/Users/a b/x.html", "file:///C:/Users/a%20b/x.html", "", ""},
      {"file:/home/me/x.html", "file:///home/me/x.html", "", ""},
      {"HTTPS://example.com/%41%2f", "https://example.com/%41%2f", "example.com", ""},
      {"https://example.com/é", "https://example.com/%C3%A9", "example.com", ""},
      {"https://example.com/a(b)*!", "https://example.com/a(b)*!", "example.com", ""},
      {"https://example.com?", "https://example.com?", "example.com", ""},
      {"https://example.com:/x", "https://example.com/x", "example.com", ""},
      {"//host.example/p", "//host.example/p", "host.example", ""},
      {"//:/x", "///x", "", ""},
      {"mailto:someone@example.com", "mailto:someone@example.com", "", ""},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/options.html",
       "chrome-extension://abcdefghijklmnopabcdefghijklmnop/options.html",
       "abcdefghijklmnopabcdefghijklmnop", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = Url::parse(c.input);
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(url.value().toString(), c.text);
    EXPECT_EQ(url.value().hostname(), c.host);
    EXPECT_EQ(url.value().port, c.port);
  }
}

TEST(Url, RefusesWhatWouldChangeTheDestination) {
  const char* cases[] = {
      "://example.com",             // no scheme before the colon
      "http://exa mple.com/",       // space in the host
      "http://example.com:80a/",    // port not a number
      "http://example.com:65536/",  // port out of range
      "http://[::1/",               // unclosed bracket
      "http://[nonsense]/",         // not an IPv6 address
      "http://[::1]x/",             // text after the bracket
      "http://example.com/%zz",     // broken escape
      "http://example.com/%4",      // truncated escape
      "http://exa\tmple.com/",      // control character
      "a:b/c:d",                    // fine: a scheme "a"
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    Result<Url> url = Url::parse(input);
    // The one accepted entry. What follows the scheme "a" has no double slash, so its second colon
    // is not read as the start of a port. The view makes this a comparison of text and not of
    // pointers.
    if (std::string_view(input) == "a:b/c:d") {
      EXPECT_TRUE(url.ok());
      continue;
    }
    ASSERT_FALSE(url.ok());
    EXPECT_TRUE(url.error().message().starts_with("The address is not valid: "))
        << url.error().message();
  }
}

TEST(Url, HostWithPortBracketsIpv6) {
  // The fields are set directly, without a parse, so the host holds no brackets and hostWithPort
  // has to add them. Without them, ::1:3000 could be read as a longer address.
  Url url;
  url.host = "::1";
  url.port = "3000";
  EXPECT_EQ(url.hostWithPort(), "[::1]:3000");
  url.host = "127.0.0.1";
  EXPECT_EQ(url.hostWithPort(), "127.0.0.1:3000");
}

TEST(Url, RecognisesIpAddresses) {
  EXPECT_TRUE(isIpAddress("127.0.0.1"));
  EXPECT_TRUE(isIpAddress("::"));
  EXPECT_TRUE(isIpAddress("fe80::1"));
  EXPECT_FALSE(isIpAddress("example.com"));
  // Three parts are not enough, although some older parsers accept such short forms.
  EXPECT_FALSE(isIpAddress("1.2.3"));
  EXPECT_FALSE(isIpAddress(""));
}

TEST(Url, EscapesQueryComponents) {
  // A space becomes a plus sign, so a real plus must be written as %2B to stay distinct.
  EXPECT_EQ(escapeQueryComponent("a b+c"), "a+b%2Bc");
  EXPECT_EQ(escapeQueryComponent("-_.~AZaz09"), "-_.~AZaz09");
  // é is two bytes in UTF-8 and each is escaped by itself.
  EXPECT_EQ(escapeQueryComponent("é/?"), "%C3%A9%2F%3F");
}

}  // namespace
}  // namespace pembrel
