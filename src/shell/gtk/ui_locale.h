#pragma once

#include <functional>
#include <string>

namespace pembrel::shell::gtk {

// The user's interface language from the locale variables, in the order gettext consults them
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as a BCP 47 tag: "de_DE.UTF-8" gives "de-DE". The C
// and POSIX locales name no language; with no language set the answer is "en".
std::string uiLocaleFrom(const std::function<std::string(const char* variable)>& variable);

// The same for this process's environment.
std::string uiLocale();

}  // namespace pembrel::shell::gtk
