#pragma once

#include <string>
#include <string_view>

namespace pembrel::app {

// The language tag ("de-DE") of a POSIX locale name ("de_DE.UTF-8@euro"); "en-US" for the
// C and POSIX locales and for names that are not a language.
std::string localeTag(std::string_view posixLocale);

// The user's interface language as a tag, from the locale environment (LC_ALL, LC_MESSAGES,
// LANG, the first one set).
std::string interfaceLocale();

}  // namespace pembrel::app
