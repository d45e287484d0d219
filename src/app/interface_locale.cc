/*
 * Turns a POSIX locale name into a language tag: interfaceLocale picks the name from the
 * environment, localeTag cuts it apart, and both fall back to "en-US".
 */
#include "app/interface_locale.h"

#include <cstdlib>

namespace pembrel::app {

namespace {

bool isLetters(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string localeTag(std::string_view posixLocale) {
  const std::string_view name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  const size_t separator = name.find('_');
  const std::string_view language = name.substr(0, separator);
  if (!isLetters(language) || language.size() > 3 || name == "C" || name == "POSIX") {
    return "en-US";
  }
  std::string tag(language);
  // A region with anything but letters is dropped, so "es_419" gives "es".
  if (separator != std::string_view::npos && isLetters(name.substr(separator + 1))) {
    tag += "-" + std::string(name.substr(separator + 1));
  }
  return tag;
}

std::string interfaceLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, and the next one is tried.
    if (value && *value) {
      return localeTag(value);
    }
  }
  return "en-US";
}

}  // namespace pembrel::app
