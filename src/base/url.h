#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pembrel {

// A parsed URL in the conventional form scheme://userinfo@host:port/path?query#fragment.
// The parser is lenient the way address bars are (spaces in paths and queries are accepted and
// escaped on output) and strict where a wrong reading would change the destination (hosts,
// ports, percent escapes, control characters).
struct Url {
  std::string scheme;                   // lower case as typed is kept; empty for a relative URL
  std::optional<std::string> userinfo;  // raw text before "@", absent when there is no "@"
  std::string host;                     // host name as typed; IPv6 without brackets
  std::string port;                     // digits only, empty when absent
  std::string path;                     // raw path text as typed (escapes kept)
  std::string opaque;                   // for scheme:opaque forms such as "mailto:a@b"
  std::optional<std::string> query;     // text after "?", absent when there is no "?"
  std::optional<std::string> fragment;  // text after "#", absent when there is no "#"
  bool hasAuthority = false;            // the text had "//" after the scheme

  static Result<Url> parse(std::string_view text);

  // The host without port and brackets.
  const std::string& hostname() const { return host; }
  // The host in its text form: IPv6 addresses in brackets, followed by ":" and the port if any.
  std::string hostWithPort() const;

  // The conventional text form, with the path, query and fragment escaped where needed.
  std::string toString() const;
};

// True for a dotted IPv4 address or an IPv6 address (without brackets).
bool isIpAddress(std::string_view host);

// Escapes text as a URL query component: every byte except ASCII letters, digits and "-_.~"
// becomes %XX with upper-case hex digits; a space becomes "+".
std::string escapeQueryComponent(std::string_view text);

// Escapes text for use as a URL path: characters that may not appear in a path become %XX;
// "/" and valid percent escapes are kept.
std::string escapePath(std::string_view text);

}  // namespace pembrel
