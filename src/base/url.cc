/*
 * Splits an address into its parts and writes them back as text. Url::parse cuts off the fragment,
 * then the scheme, then the query, and hands what follows "//" to parseAuthority, which fills the
 * same Url; the order matters because a delimiter counts only in what the earlier cuts leave.
 * Parts keep their escapes undecoded, and Url::toString escapes what a part may not hold while
 * passing valid escapes through, so they are not escaped twice. Malformed input comes back as an
 * Error.
 */
#include "base/url.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <charconv>

#include "base/strings.h"

namespace pembrel {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

Error invalid(const std::string& why) {
  return Error("The address is not valid: " + why + ".");
}

// Every "%" must start an escape of two hexadecimal digits.
Status checkEscapes(std::string_view text) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    // The size test also refuses an escape that is cut off by the end of the text.
    if (at + 2 >= text.size() || !isHex(text[at + 1]) || !isHex(text[at + 2])) {
      return invalid("it has a broken escape " + quote(text.substr(at, 3)));
    }
  }
  return {};
}

// RFC 3986 sub-delimiters: allowed unescaped in hosts, user information and paths.
bool isSubDelimiter(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Characters that may stand unescaped in a host name; non-ASCII bytes are kept for the engine.
bool isHostCharacter(char c) {
  return isUnreserved(c) || isSubDelimiter(c) || static_cast<unsigned char>(c) >= 0x80;
}

// "%" passes because parseAuthority checks the escapes separately, and "@" because only the last
// one ends the user information.
bool isUserinfoCharacter(char c) {
  return isHostCharacter(c) || c == ':' || c == '%' || c == '@';
}

// Only checks the port; the caller stores the text itself. from_chars skips no spaces and takes no
// plus sign, and the end test refuses leftovers such as the "a" in "80a".
Status parsePort(std::string_view port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
    return invalid("the port " + quote(port) + " is not a number from 0 to 65535");
  }
  return {};
}

Status parseAuthority(std::string_view authority, Url& url) {
  // Splits at the last "@", so "a:b@c@host" gives the user information "a:b@c" and the host
  // "host". This comes before the port, since the colon ahead of a password would otherwise be
  // taken for the port's.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    for (char c : userinfo) {
      if (!isUserinfoCharacter(c)) {
        return invalid("its user name or password has the character " + quote(std::string(1, c)));
      }
    }
    if (Status escapes = checkEscapes(userinfo); !escapes.ok()) {
      return escapes;
    }
    url.userinfo = std::string(userinfo);
    authority.remove_prefix(at + 1);
  }

  std::string_view portText;
  bool hasPort = false;
  // Brackets keep the colons of an IPv6 address apart from the one before the port. The host is
  // stored without them, and hostWithPort puts them back.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return invalid("it has a \"[\" without the closing \"]\"");
    }
    const std::string host(authority.substr(1, close - 1));
    in6_addr address{};
    if (::inet_pton(AF_INET6, host.c_str(), &address) != 1) {
      return invalid("its host " + quote(host) + " is not an IPv6 address");
    }
    url.host = host;
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return invalid("it has " + quote(rest) + " after its host");
      }
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    std::string_view host = authority;
    // Only the last colon can start a port: "a:b:80" leaves the host "a:b", which the loop below
    // refuses for its colon.
    if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      portText = authority.substr(colon + 1);
      hasPort = true;
    }
    for (char c : host) {
      if (!isHostCharacter(c)) {
        return invalid("its host name has the character " + quote(std::string(1, c)));
      }
    }
    url.host = std::string(host);
  }
  // "example.com:" names no port, as "example.com" does.
  if (hasPort && !portText.empty()) {
    if (Status port = parsePort(portText); !port.ok()) {
      return port;
    }
    url.port = std::string(portText);
  }
  return {};
}

// Escapes the bytes of `text` for which `keep` is false, keeping valid "%XX" escapes.
template <typename Keep>
std::string escapeExcept(std::string_view text, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // A valid escape passes unchanged and a stray "%" is escaped: "a%20b" stays as it is, and
    // "100%" becomes "100%25".
    const bool validEscape =
        c == '%' && at + 2 < text.size() && isHex(text[at + 1]) && isHex(text[at + 2]);
    const bool escape = c == '%' ? !validEscape : !keep(c);
    if (escape) {
      const auto byte = static_cast<unsigned char>(c);
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 15];
    } else {
      result += c;
    }
  }
  return result;
}

// "?" and "#" are not kept, because unescaped they would end the path when the address is read
// back.
bool keepInPath(char c) {
  return isUnreserved(c) || isSubDelimiter(c) ||
         std::string_view("/:@[]").find(c) != std::string_view::npos;
}

// Query and fragment keep everything printable except the characters that would end or break
// the address: space, quotes and angle brackets (and the backquote in fragments).
bool keepInQuery(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F && c != '"' && c != '<' && c != '>' && c != '#';
}

bool keepInFragment(char c) {
  return keepInQuery(c) && c != '`';
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return invalid("it contains control characters");
    }
  }

  Url url;
  std::string_view rest = text;
  // The first "#" ends everything else, so a "?" or ":" behind it belongs to the fragment.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (Status escapes = checkEscapes(fragment); !escapes.ok()) {
      return escapes.error();
    }
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }

  // Looks for a scheme: a letter, then letters, digits, "+", "-" or ".", up to a colon. Another
  // character ends the search without a scheme, so "/a:b" has none, while "HTTP:x" gives "http".
  for (size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    if (isAlpha(c)) {
      continue;
    }
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (at == 0) {
        break;
      }
      continue;
    }
    if (c == ':') {
      if (at == 0) {
        return invalid("it has no scheme before its colon");
      }
      url.scheme = toLowerAscii(rest.substr(0, at));
      rest.remove_prefix(at + 1);
    }
    // After a scheme was cut off, `at` no longer matches `rest`, so the loop must not go on.
    break;
  }

  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    // A "?" with nothing behind it gives an empty query, not a missing one, and toString writes
    // the "?" again.
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (!rest.starts_with('/')) {
    if (!url.scheme.empty()) {
      // With a scheme but no slash after it, the remainder is kept whole: "mailto:a@b" gives the
      // opaque part "a@b" and no host or path.
      url.opaque = std::string(rest);
      return url;
    }
    // A colon still here did not end a scheme. "1a:b" is refused, while in "x/1a:b" the colon lies
    // behind the first slash and the text is a path.
    const std::string_view firstSegment = rest.substr(0, rest.find('/'));
    if (firstSegment.find(':') != std::string_view::npos) {
      return invalid("its first path segment contains a colon");
    }
  }

  if (rest.starts_with("//") && (!url.scheme.empty() || !rest.starts_with("///"))) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // Records the "//" even when the host is empty, so that toString can write it again.
    url.hasAuthority = true;
    if (Status parsed = parseAuthority(authority, url); !parsed.ok()) {
      return parsed.error();
    }
  }

  if (Status escapes = checkEscapes(rest); !escapes.ok()) {
    return escapes.error();
  }
  url.path = std::string(rest);
  return url;
}

std::string Url::hostWithPort() const {
  // parseAuthority refuses colons in host names, so in a parsed Url a colon here means an IPv6
  // address.
  std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!port.empty()) {
    text += ":" + port;
  }
  return text;
}

std::string Url::toString() const {
  std::string text;
  if (!scheme.empty()) {
    text += scheme + ":";
  }
  if (!opaque.empty()) {
    text += opaque;
  } else {
    if (!scheme.empty() || !host.empty() || userinfo || hasAuthority) {
      if (!host.empty() || !path.empty() || userinfo || hasAuthority) {
        text += "//";
      }
      if (userinfo) {
        text += *userinfo + "@";
      }
      text += hostWithPort();
    }
    const std::string escapedPath = escapePath(path);
    // Without the slash, the host "host" and the path "a" would run together as "hosta".
    if (!escapedPath.empty() && escapedPath.front() != '/' && !host.empty()) {
      text += '/';
    }
    if (text.empty()) {
      // A relative path whose first segment holds a colon would read back as a scheme.
      const std::string_view first = std::string_view(escapedPath).substr(0, escapedPath.find('/'));
      if (first.find(':') != std::string_view::npos) {
        text += "./";
      }
    }
    text += escapedPath;
  }
  if (query) {
    text += "?" + escapeExcept(*query, keepInQuery);
  }
  // An empty fragment is dropped together with its "#", unlike an empty query.
  if (fragment && !fragment->empty()) {
    text += "#" + escapeExcept(*fragment, keepInFragment);
  }
  return text;
}

bool isIpAddress(std::string_view host) {
  // inet_pton needs a terminating null, which a string_view does not promise, hence the copy. IPv6
  // addresses are expected without brackets, as Url stores them.
  const std::string text(host);
  in_addr v4{};
  in6_addr v6{};
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// For a single name or value in a query: "a b&c" gives "a+b%26c". A "+" becomes "%2B", since a
// bare one stands for a space. "%" is always escaped, so text that is already escaped gets escaped
// again.
std::string escapeQueryComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size() * 3);
  for (char c : text) {
    if (isUnreserved(c)) {
      result += c;
    } else if (c == ' ') {
      result += '+';
    } else {
      const auto byte = static_cast<unsigned char>(c);
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 15];
    }
  }
  return result;
}

// Takes a whole path, since slashes stay: "/a b/50%" gives "/a%20b/50%25".
std::string escapePath(std::string_view text) {
  return escapeExcept(text, keepInPath);
}

}  // namespace pembrel
