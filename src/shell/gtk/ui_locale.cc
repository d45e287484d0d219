#include "shell/gtk/ui_locale.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/strings.h"

namespace pembrel::shell::gtk {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// "de_DE.UTF-8@euro" -> "de-DE"; empty for a locale name that names no language.
std::string tagOf(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t separator = locale.find('_');
  const std::string_view language = locale.substr(0, separator);
  if (language.size() < 2 || language.size() > 3 ||
      !std::all_of(language.begin(), language.end(), isAsciiLetter)) {
    return {};  // also "C" and "POSIX"
  }
  std::string tag = toLowerAscii(language);
  if (separator == std::string_view::npos) {
    return tag;
  }
  const std::string_view region = locale.substr(separator + 1);
  const bool letters =
      region.size() == 2 && std::all_of(region.begin(), region.end(), isAsciiLetter);
  const bool digits = region.size() == 3 && std::all_of(region.begin(), region.end(), isAsciiDigit);
  if (!letters && !digits) {
    return tag;  // a region we cannot name: the language alone is still right
  }
  tag += '-';
  for (const char c : region) {
    tag += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return tag;
}

}  // namespace

std::string uiLocaleFrom(const std::function<std::string(const char* variable)>& variable) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    // LANGUAGE is a list of preferences separated by colons; the first usable one counts.
    for (const std::string& entry : split(variable(name), ':')) {
      if (std::string tag = tagOf(entry); !tag.empty()) {
        return tag;
      }
    }
  }
  return "en";
}

std::string uiLocale() {
  return uiLocaleFrom([](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  });
}

}  // namespace pembrel::shell::gtk
