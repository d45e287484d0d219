#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The address patterns of extension manifests: match patterns ("https://*.example.com/*",
// "<all_urls>") and globs ("*://*/*.html?x=*"). Both become regular expressions in the one dialect
// that C++ (std::regex, ECMAScript) and the pages' JavaScript read alike, so the checks made
// here and the checks made inside a page agree exactly.
namespace pembrel::browser::gtk::extensions {

struct MatchPattern {
  bool allUrls = false;  // "<all_urls>"
  std::string scheme;    // "*" (http and https) or one scheme, lower case
  std::string host;      // "*", "*.example.com" or a host name, lower case; empty for file
  std::string port;      // digits, or empty for any port
  std::string path;      // starts with "/"; "*" matches any run of characters

  // An invalid pattern gives a sentence that names it.
  static Result<MatchPattern> parse(std::string_view text);

  // An anchored regular expression for an address without its fragment.
  std::string regex() const;
  // The pattern as WebKit's allow and block lists take it: without a port (WebKit refuses
  // ports), so it may match more than the pattern. Empty when WebKit cannot express it at all.
  std::string webkitPattern() const;
  // True when webkitPattern() matches exactly what the pattern matches.
  bool exactInWebKit() const { return port.empty(); }
};

// An anchored regular expression for a glob ("*" any run, "?" one character) over a whole address.
std::string globRegex(std::string_view glob);

// True when `address` (a fragment is ignored) matches the anchored regular expression.
bool matchesRegex(const std::string& regex, std::string_view address);

// True when the address matches one of the patterns.
bool matchesAny(const std::vector<MatchPattern>& patterns, std::string_view address);

}  // namespace pembrel::browser::gtk::extensions
