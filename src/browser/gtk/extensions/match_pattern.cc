/*
 * Turns the address patterns of extensions into anchored regular expressions and tests addresses
 * against them. Parsing splits a pattern into scheme, host, port and path, refusing a malformed
 * one with a reason, and the expression is built from those parts on demand. Globs skip the
 * parsing and go straight through the same escaping helper. Nothing is cached: each check of a
 * pattern builds and compiles its expression again.
 */
#include "browser/gtk/extensions/match_pattern.h"

#include <algorithm>
#include <array>
#include <regex>

#include "base/strings.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// The schemes content scripts and web pages may be matched against.
constexpr std::array<std::string_view, 7> kSchemes = {"*",   "http", "https", "file",
                                                      "ftp", "ws",   "wss"};

Error invalidPattern(std::string_view text, const std::string& why) {
  return Error("The match pattern " + quote(text) + " is invalid: " + why + ".");
}

// `text` with every character that means something in a regular expression escaped, and the
// wildcard characters turned into their expressions.
std::string wildcardRegex(std::string_view text, bool questionMarkIsWildcard) {
  std::string out;
  for (char c : text) {
    if (c == '*') {
      out += ".*";
    } else if (c == '?' && questionMarkIsWildcard) {
      out += '.';
    } else if (std::string_view("\\^$.|?+()[]{}").find(c) != std::string_view::npos) {
      // "a.b" becomes "a\.b". With questionMarkIsWildcard false a "?" lands here too, so the one
      // that starts a query in a match pattern's path stays literal.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Expects lower-case text, which parse() makes first. "*" is left out, so a wildcard can only be
// the whole host or its leading "*."; brackets and colons are let through for IPv6 addresses.
bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '[' || c == ']' || c == ':';
}

}  // namespace

Result<MatchPattern> MatchPattern::parse(std::string_view text) {
  MatchPattern pattern;
  if (text == "<all_urls>") {
    pattern.allUrls = true;
    return pattern;
  }
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) {
    return invalidPattern(text, "it has no \"://\"");
  }
  pattern.scheme = toLowerAscii(text.substr(0, separator));
  if (std::find(kSchemes.begin(), kSchemes.end(), pattern.scheme) == kSchemes.end()) {
    return invalidPattern(text, "its scheme is not supported");
  }
  std::string_view rest = text.substr(separator + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    return invalidPattern(text, "it has no path");
  }
  std::string authority = toLowerAscii(rest.substr(0, slash));
  pattern.path = std::string(rest.substr(slash));
  if (pattern.scheme == "file") {
    if (!authority.empty()) {
      return invalidPattern(text, "a file pattern has no host");
    }
    return pattern;
  }
  // A port follows the last colon that is not inside an IPv6 address's brackets.
  const std::size_t colon = authority.rfind(':');
  // "[::1]:8080" is cut at its last colon into "[::1]" and "8080"; in "[::1]" a bracket follows
  // the last colon, so the host stays whole.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    std::string port = authority.substr(colon + 1);
    authority.resize(colon);
    // ":*" leaves the port empty, which means any port, while a bare colon as in "example.com:/"
    // is refused.
    if (port != "*") {
      if (port.empty() || port.size() > 5 ||
          !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return invalidPattern(text, "its port is not a number");
      }
      pattern.port = std::move(port);
    }
  }
  if (authority.empty()) {
    return invalidPattern(text, "it has no host");
  }
  // A view into `authority`, so the checks that use it must come before `authority` is moved into
  // the pattern.
  const std::string_view name =
      authority.starts_with("*.") ? std::string_view(authority).substr(2) : authority;
  if (authority != "*" &&
      (name.empty() || !std::all_of(name.begin(), name.end(), isHostCharacter))) {
    return invalidPattern(text, "its host is not a host name");
  }
  pattern.host = std::move(authority);
  return pattern;
}

std::string MatchPattern::regex() const {
  if (allUrls) {
    return "^(https?|wss?|ftp|file)://.*$";
  }
  std::string out = "^";
  out += scheme == "*" ? "(https?|wss?)" : wildcardRegex(scheme, false);
  out += "://";
  if (scheme != "file") {
    if (host == "*") {
      out += "[^/:?#]*";
    } else if (host.starts_with("*.")) {
      // "*.example.com" gives "([^/:?#]*\.)?example\.com": it matches example.com itself and
      // a.b.example.com, but not badexample.com, because the optional part must end in a dot.
      out += "([^/:?#]*\\.)?" + wildcardRegex(std::string_view(host).substr(2), false);
    } else {
      out += wildcardRegex(host, false);
    }
    out += port.empty() ? "(:[0-9]+)?" : ":" + port;
  }
  out += wildcardRegex(path, false);
  out += '$';
  return out;
}

std::string MatchPattern::webkitPattern() const {
  if (allUrls) {
    return "*://*/*";
  }
  if (scheme == "ws" || scheme == "wss") {
    return {};  // documents never load from these
  }
  if (scheme == "file") {
    return "file://" + path;
  }
  return scheme + "://" + host + path;
}

std::string globRegex(std::string_view glob) {
  return "^" + wildcardRegex(glob, true) + "$";
}

bool matchesRegex(const std::string& regex, std::string_view address) {
  // Without a "#", find() gives npos and substr() keeps the whole address.
  const std::string_view withoutFragment = address.substr(0, address.find('#'));
  try {
    return std::regex_match(withoutFragment.begin(), withoutFragment.end(),
                            std::regex(regex, std::regex::ECMAScript));
  } catch (const std::regex_error&) {
    return false;
  }
}

bool matchesAny(const std::vector<MatchPattern>& patterns, std::string_view address) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const MatchPattern& pattern) {
    return matchesRegex(pattern.regex(), address);
  });
}

}  // namespace pembrel::browser::gtk::extensions
