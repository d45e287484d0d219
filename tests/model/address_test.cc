#include "model/address.h"

#include <gtest/gtest.h>

#include <string>

#include "base/url.h"

namespace pembrel::model {
namespace {

Settings withEngine(std::string engine, std::string custom = "") {
  Settings settings;
  settings.SearchEngine = std::move(engine);
  settings.CustomSearchURL = std::move(custom);
  return settings;
}

struct Resolution {
  std::string input;
  std::string expected;  // the address, or the error message when `fails`
  bool fails = false;
};

void expectResolutions(const std::vector<Resolution>& cases, const Settings& settings) {
  for (const Resolution& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    const Result<std::string> resolved = ResolveAddress(c.input, settings);
    if (c.fails) {
      ASSERT_FALSE(resolved.ok()) << resolved.value();
      EXPECT_EQ(resolved.error().message(), c.expected);
    } else {
      ASSERT_TRUE(resolved.ok()) << resolved.error().message();
      EXPECT_EQ(resolved.value(), c.expected);
    }
  }
}

TEST(ResolveAddress, RefusesEmptyTextAndControlCharacters) {
  expectResolutions(
      {
          {"", "Enter a website address or search", true},
          {" \t\n ", "Enter a website address or search", true},
          {"\u3000\u00A0", "Enter a website address or search", true},
          {"exa\tmple.com", "Address contains control characters", true},
          {"two\nlines", "Address contains control characters", true},
          {std::string("nul\0byte", 8), "Address contains control characters", true},
          {"del\x7F", "Address contains control characters", true},
          {"c1\u0085inside", "Address contains control characters", true},
          {"c1\u009Finside", "Address contains control characters", true},
          {"https://example.com/\x1B", "Address contains control characters", true},
      },
      withEngine("google"));
}

TEST(ResolveAddress, LocalFiles) {
  expectResolutions(
      {
          {"C:\\Users\\Me\\My Documents\\page.html",
           "file:///C:/Users/Me/My%20Documents/page.html"},
          {"  d:/site/index.htm  ", "file:///d:/site/index.htm"},
          {"\\\\server\\share\\page.html", "file:////server/share/page.html"},
          {"//server/share/page.html", "file:////server/share/page.html"},
          // Characters that mean something in a URL are part of the file name.
          {"C:\\reports\\50% off #1?.html", "file:///C:/reports/50%25%20off%20%231%3F.html"},
          {"C:\\caf\u00E9.html", "file:///C:/caf%C3%A9.html"},
#ifndef _WIN32
          {"/home/me/My page.html", "file:///home/me/My%20page.html"},
          {"/tmp/a%20b", "file:///tmp/a%2520b"},
          {"/", "file:///"},
#endif
      },
      withEngine("google"));
}

TEST(ResolveAddress, ExplicitAddresses) {
  const std::string extension = "abcdefghijklmnopabcdefghijklmnop";
  expectResolutions(
      {
          {"about:blank", "about:blank"},
          {" about:blank ", "about:blank"},
          {"https://Example.com/Path?q=a#top", "https://Example.com/Path?q=a#top"},
          {"HTTP://example.com/a b", "http://example.com/a%20b"},
          {"http://0.0.0.0:8080/app", "http://127.0.0.1:8080/app"},
          {"http://[::]/", "http://[::1]/"},
          {"https://[::]:8443", "https://[::1]:8443"},
          {"https://user:secret@example.com/", "https://user:secret@example.com/"},
          {"file:///C:/My%20Docs/a.html", "file:///C:/My%20Docs/a.html"},
          {"FILE:///etc/hosts", "file:///etc/hosts"},
          {"chrome-extension://" + extension + "/popup.html",
           "chrome-extension://" + extension + "/popup.html"},
          {"Chrome-Extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP/options.html?x=1",
           "chrome-extension://" + extension + "/options.html?x=1"},
          {"http:///path", "The address has no hostname", true},
          {"https://", "The address has no hostname", true},
          {"https://:8080/", "The address has no hostname", true},
          {"ftp://example.com/file", "Only HTTP, HTTPS, and local files can be opened", true},
          {"javascript://alert(1)", "Only HTTP, HTTPS, and local files can be opened", true},
          {"chrome-extension://abcdefghijklmnopqrstuvwxyzabcdef/",
           "Only HTTP, HTTPS, and local files can be opened", true},
          {"chrome-extension://" + extension.substr(1) + "/",
           "Only HTTP, HTTPS, and local files can be opened", true},
          {"chrome-extension://me@" + extension + "/",
           "Only HTTP, HTTPS, and local files can be opened", true},
          {"chrome-extension://" + extension + ":80/",
           "Only HTTP, HTTPS, and local files can be opened", true},
      },
      withEngine("google"));
}

// "file:" without slashes reads as a path from the root. The result is resolved once more,
// as a restored tab is at every start, and must come back unchanged: written as it was typed it
// kept its spaces and lost them to the trimming of the next resolution.
TEST(ResolveAddress, FileAddressesWithoutSlashesAreRootedAndStable) {
  const std::vector<Resolution> cases = {
      {" file:     #", "file:///%20%20%20%20%20"},
      {"file:", "file:///"},
      {"file://", "file:///"},
      {"file:page.html", "file:///page.html"},
      {"FILE:C:/My Docs/a.html", "file:///C:/My%20Docs/a.html"},
      {"file:a b?q=1 2#top", "file:///a%20b?q=1%202#top"},
      {"file:/etc/hosts", "file:///etc/hosts"},
      {"file://server/share", "file://server/share"},
  };
  // The engine does not matter for files; the one the finding came with is kept.
  const Settings missing = withEngine("missing");
  expectResolutions(cases, missing);
  for (const Resolution& c : cases) {
    SCOPED_TRACE("address: " + c.expected);
    const Result<std::string> again = ResolveAddress(c.expected, missing);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(again.value(), c.expected);
  }
}

TEST(ResolveAddress, ExplicitAddressThatDoesNotParseGivesTheParserError) {
  for (const std::string input : {"http://exa mple.com/", "https://example.com:99999/",
                                  "http://[::1/", "https://example.com/%zz"}) {
    SCOPED_TRACE(input);
    const Result<Url> parsed = Url::parse(input);
    ASSERT_FALSE(parsed.ok());
    const Result<std::string> resolved = ResolveAddress(input, withEngine("google"));
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error().message(), parsed.error().message());
  }
}

TEST(ResolveAddress, BareHosts) {
  expectResolutions(
      {
          {"example.com", "https://example.com"},
          {"Example.COM/Path?q=1", "https://Example.COM/Path?q=1"},
          {"localhost", "http://localhost"},
          {"localhost:3000/app", "http://localhost:3000/app"},
          {"LocalHost:3000", "http://LocalHost:3000"},
          {"example.com:443", "https://example.com:443"},
          {"example.com:8443/x", "http://example.com:8443/x"},
          {"printer.local", "http://printer.local"},
          {"192.168.1.10/admin", "http://192.168.1.10/admin"},
          {"0.0.0.0:3000", "http://127.0.0.1:3000"},
          {"[::]:8080", "http://[::1]:8080"},
          {"[::1]", "http://[::1]"},
          {"intranet:8080", "http://intranet:8080"},
          {"me@example.com", "https://me@example.com"},
      },
      withEngine("google"));
}

TEST(ResolveAddress, UnsupportedSchemesWithoutSlashes) {
  expectResolutions(
      {
          {"javascript:alert(1)", "Unsupported address scheme", true},
          {"data:text/html,hello", "Unsupported address scheme", true},
          {"mailto:someone", "Unsupported address scheme", true},
          {"about:config", "Unsupported address scheme", true},
          {"ABOUT:BLANK", "Unsupported address scheme", true},
          {"view-source:example", "Unsupported address scheme", true},
          {"javascript:alert(1) now", "Unsupported address scheme", true},
      },
      withEngine("google"));
}

TEST(ResolveAddress, SearchesWithTheChosenEngine) {
  const Settings google = withEngine("google");
  expectResolutions(
      {
          {"word", "https://www.google.com/search?q=word"},
          {"two words", "https://www.google.com/search?q=two%20words"},
          {"a b+c", "https://www.google.com/search?q=a%20b%2Bc"},
          {"what is 1/2?", "https://www.google.com/search?q=what%20is%201%2F2%3F"},
          {"caf\u00E9", "https://www.google.com/search?q=caf%C3%A9"},
          {"~a-b_c", "https://www.google.com/search?q=~a-b_c"},
          {"100%", "https://www.google.com/search?q=100%25"},
      },
      google);
  expectResolutions({{"a b", "https://duckduckgo.com/?q=a%20b"}}, withEngine("duckduckgo"));
  expectResolutions({{"a b", "https://www.startpage.com/sp/search?query=a%20b"}},
                    withEngine("startpage"));
  // An engine name the table lacks falls back to the default engine.
  expectResolutions({{"a b", "https://www.google.com/search?q=a%20b"}}, withEngine("altavista"));
}

TEST(ResolveAddress, CustomSearchTemplates) {
  const std::string valid = "https://search.example/find?q=%s&again=%s";
  expectResolutions({{"a b", "https://search.example/find?q=a%20b&again=a%20b"}},
                    withEngine("custom", valid));
  // A custom template only counts when "custom" is selected.
  expectResolutions({{"a b", "https://www.bing.com/search?q=a%20b"}}, withEngine("bing", valid));
  // An unusable custom template falls back to the default engine.
  for (const std::string invalid : {"https://%s.example/", "", "https://example/?q=%s x"}) {
    expectResolutions({{"a b", "https://www.google.com/search?q=a%20b"}},
                      withEngine("custom", invalid));
  }
}

TEST(SearchEngines, EveryEngineIsAnHttpsTemplateOnItsOwnHost) {
  const std::map<std::string, std::string> pathAndQuery = {
      {"google", "/search?q=%s"},
      {"duckduckgo", "/?q=%s"},
      {"bing", "/search?q=%s"},
      {"ecosia", "/search?q=%s"},
      {"startpage", "/sp/search?query=%s"},
      {"kagi", "/search?q=%s"},
      {"brave", "/search?q=%s"},
      {"qwant", "/?q=%s"},
      {"yahoo", "/search?p=%s"},
      {"baidu", "/s?wd=%s"},
      {"yandex", "/search/?text=%s"},
  };
  const auto& engines = SearchEngines();
  ASSERT_EQ(engines.size(), pathAndQuery.size());
  EXPECT_FALSE(engines.contains("custom"));
  for (const auto& [key, expected] : pathAndQuery) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(engines.contains(key));
    const std::string& address = engines.at(key);
    EXPECT_TRUE(ValidSearchTemplate(address));
    const Result<Url> url = Url::parse(address);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url.value().scheme, "https");
    EXPECT_NE(url.value().host.find(key), std::string::npos);
    EXPECT_EQ(address, "https://" + url.value().host + expected);
  }
}

TEST(ValidSearchTemplate, AcceptsOnlyHttpTemplatesWithTheTextOutsideTheHost) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/search?q=%s", true},
      {"HTTP://example.com/%s", true},
      {"https://example.com:8443/search?q=%s", true},
      {"https://example.com/#q=%s", true},
      {"https://example.com/?a=%s&b=%s", true},
      {"https://example.com/search?q=", false},
      {"", false},
      {"https://example.com/?q=%s&x=a b", false},
      {"https://example.com/?q=%s\u00A0", false},
      {"https://example.com/?q=%s\u2003", false},
      {"https://%s.example.com/", false},
      {"https://example.%s/", false},
      {"https://example.com:%s/", false},
      {"ftp://example.com/%s", false},
      {"javascript://example.com/%s", false},
      {"https://user@example.com/?q=%s", false},
      {"https://@example.com/?q=%s", false},
      {"https:///?q=%s", false},
      {"example.com/?q=%s", false},
      {"https://example.com/%zz?q=%s", false},
      {"https://example.com/?q=%s\x01", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(ValidSearchTemplate(text), valid) << text;
  }
}

TEST(NormalizeLoopback, RewritesOnlyTheAnyAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://0.0.0.0:3000/x", "http://127.0.0.1:3000/x"}, {"http://0.0.0.0", "http://127.0.0.1"},
      {"http://[::]:8080/", "http://[::1]:8080/"},          {"http://[::]", "http://[::1]"},
      {"http://0.0.0.1:3000/", "http://0.0.0.1:3000/"},     {"http://[::2]/", "http://[::2]/"},
      {"http://example.com:0/", "http://example.com:0/"},
  };
  for (const auto& [input, expected] : cases) {
    const Result<Url> url = Url::parse(input);
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_EQ(normalizeLoopback(url.value()).toString(), expected);
  }
}

}  // namespace
}  // namespace pembrel::model
