#include "model/address.h"

#include <utility>

#include "base/strings.h"

namespace pembrel::model {

namespace {

constexpr std::string_view kDefaultEngine = "google";

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isControl(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool containsControl(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (isControl(decodeUtf8(text, at))) {
      return true;
    }
  }
  return false;
}

// An installed extension's identifier: 32 letters from a to p.
bool isExtensionID(std::string_view text) {
  if (text.size() != 32) {
    return false;
  }
  for (char c : text) {
    if (c < 'a' || c > 'p') {
      return false;
    }
  }
  return true;
}

// A letter, then letters, digits, "+", "." or "-", then a colon: the text names a scheme.
bool startsWithScheme(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text[0])) {
    return false;
  }
  for (size_t at = 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ':') {
      return true;
    }
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '.' && c != '-') {
      return false;
    }
  }
  return false;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// POSIX systems type and pass absolute paths such as "/home/me/page.html"; "//" stays the UNC
// form of the Windows rules.
bool isAbsolutePosixPath(std::string_view text) {
#ifdef _WIN32
  (void)text;
  return false;
#else
  return text.size() >= 1 && text[0] == '/' && (text.size() == 1 || text[1] != '/');
#endif
}

// The "file:" address of an absolute path written with forward slashes. A "%" in a file name is
// a literal character, so it is escaped before the path is written as a URL path.
std::string fileAddress(std::string path) {
  if (path.empty() || path[0] != '/') {
    path.insert(0, "/");
  }
  Url url;
  url.scheme = "file";
  url.hasAuthority = true;
  url.path = replaceAll(path, "%", "%25");
  return url.toString();
}

// "file:" followed by a path without its slashes ("file:page.html", "file:C:/x", or nothing at
// all) names a path from the root, as browsers read it. Written in the full "file:///" form the
// path is escaped like any other, so the address has no spaces and resolves to itself again.
Url withRootedFilePath(Url url) {
  if (!url.opaque.empty() || (url.host.empty() && url.path.empty())) {
    url.path = "/" + std::exchange(url.opaque, std::string());
    url.hasAuthority = true;
  }
  return url;
}

Result<std::string> resolveExplicit(std::string_view text) {
  Result<Url> parsed = Url::parse(text);
  if (!parsed) {
    return parsed.error();
  }
  Url url = std::move(parsed).value();
  url.scheme = toLowerAscii(url.scheme);
  if (url.scheme == "chrome-extension") {
    std::string host = toLowerAscii(url.host);
    if (url.port.empty() && !url.userinfo && isExtensionID(host)) {
      url.host = std::move(host);
      return url.toString();
    }
  } else if (url.scheme == "file") {
    return normalizeLoopback(withRootedFilePath(std::move(url))).toString();
  } else if (url.scheme == "http" || url.scheme == "https") {
    if (!url.hostname().empty()) {
      return normalizeLoopback(std::move(url)).toString();
    }
    return Error("The address has no hostname");
  }
  return Error("Only HTTP, HTTPS, and local files can be opened");
}

// A host name typed without a scheme ("example.com", "localhost:3000/app"), or nothing when the
// text does not read as one. Local and development hosts get plain HTTP, everything else HTTPS.
std::optional<std::string> resolveBareHost(std::string_view text) {
  if (containsSpace(text)) {
    return std::nullopt;
  }
  Result<Url> parsed = Url::parse("https://" + std::string(text));
  if (!parsed || parsed.value().hostname().empty()) {
    return std::nullopt;
  }
  Url url = std::move(parsed).value();
  const std::string host = toLowerAscii(url.hostname());
  const std::string& port = url.port;
  const bool isIP = isIpAddress(host);
  if (host.find('.') == std::string::npos && host != "localhost" && !isIP && port.empty()) {
    return std::nullopt;
  }
  if (isIP || host == "localhost" || endsWith(host, ".local") || (!port.empty() && port != "443")) {
    url.scheme = "http";
  }
  return normalizeLoopback(std::move(url)).toString();
}

const std::string& searchTemplate(const Settings& settings) {
  const auto& engines = SearchEngines();
  if (settings.SearchEngine == "custom" && ValidSearchTemplate(settings.CustomSearchURL)) {
    return settings.CustomSearchURL;
  }
  const auto found = engines.find(settings.SearchEngine);
  return found != engines.end() ? found->second : engines.at(std::string(kDefaultEngine));
}

std::string searchAddress(std::string_view text, const Settings& settings) {
  const std::string query = replaceAll(escapeQueryComponent(text), "+", "%20");
  return replaceAll(searchTemplate(settings), "%s", query);
}

}  // namespace

const std::map<std::string, std::string>& SearchEngines() {
  static const std::map<std::string, std::string> engines = {
      {"google", "https://www.google.com/search?q=%s"},
      {"duckduckgo", "https://duckduckgo.com/?q=%s"},
      {"bing", "https://www.bing.com/search?q=%s"},
      {"ecosia", "https://www.ecosia.org/search?q=%s"},
      {"startpage", "https://www.startpage.com/sp/search?query=%s"},
      {"kagi", "https://kagi.com/search?q=%s"},
      {"brave", "https://search.brave.com/search?q=%s"},
      {"qwant", "https://www.qwant.com/?q=%s"},
      {"yahoo", "https://search.yahoo.com/search?p=%s"},
      {"baidu", "https://www.baidu.com/s?wd=%s"},
      {"yandex", "https://yandex.com/search/?text=%s"},
  };
  return engines;
}

bool isAbsoluteWindowsPath(std::string_view text) {
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':' && isSeparator(text[2])) {
    return true;
  }
  return text.starts_with("\\\\") || text.starts_with("//");
}

Result<std::string> ResolveAddress(std::string_view input, const Settings& settings) {
  const std::string_view text = trimSpace(input);
  if (text.empty()) {
    return Error("Enter a website address or search");
  }
  if (containsControl(text)) {
    return Error("Address contains control characters");
  }
  const bool hasSchemeSeparator = text.find("://") != std::string_view::npos;
  if (!hasSchemeSeparator && isAbsoluteWindowsPath(text)) {
    return fileAddress(replaceAll(text, "\\", "/"));
  }
  if (!hasSchemeSeparator && isAbsolutePosixPath(text)) {
    return fileAddress(std::string(text));
  }
  if (text == "about:blank") {
    return std::string(text);
  }
  if (hasSchemeSeparator || toLowerAscii(text.substr(0, 5)) == "file:") {
    return resolveExplicit(text);
  }
  if (std::optional<std::string> address = resolveBareHost(text)) {
    return std::move(*address);
  }
  if (startsWithScheme(text)) {
    return Error("Unsupported address scheme");
  }
  return searchAddress(text, settings);
}

bool ValidSearchTemplate(std::string_view text) {
  if (text.find("%s") == std::string_view::npos || containsSpace(text)) {
    return false;
  }
  const Result<Url> first = Url::parse(replaceAll(text, "%s", "first"));
  const Result<Url> second = Url::parse(replaceAll(text, "%s", "second"));
  if (!first || !second) {
    return false;
  }
  const std::string scheme = toLowerAscii(first.value().scheme);
  return (scheme == "http" || scheme == "https") && !first.value().host.empty() &&
         first.value().hostWithPort() == second.value().hostWithPort() && !first.value().userinfo;
}

Url normalizeLoopback(Url url) {
  if (url.host == "0.0.0.0") {
    url.host = "127.0.0.1";
  } else if (url.host == "::") {
    url.host = "::1";
  }
  return url;
}

}  // namespace pembrel::model
