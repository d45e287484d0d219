/*
 * Asks Windows for the user's interface languages and answers with the first, or "en" when a call
 * fails or the list is empty.
 */
#include "shell/win/desktop_language.h"

#include <windows.h>

#include <algorithm>

#include "base/wide_text.h"

namespace pembrel::shell::win {

namespace {

constexpr const char* kFallbackLanguage = "en";

}  // namespace

std::string firstLanguage(std::wstring_view names) {
  // A list of "en-US", NUL, "de-DE", NUL, NUL gives "en-US".
  const std::wstring_view first = names.substr(0, names.find(L'\0'));
  return first.empty() ? kFallbackLanguage : fromWide(first);
}

std::string uiLocale() {
  ULONG count = 0;
  ULONG size = 0;
  // Without a buffer this call only reports the size needed.
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return kFallbackLanguage;
  }
  std::wstring names(size, L'\0');
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size) ||
      count == 0) {
    return kFallbackLanguage;
  }
  names.resize(std::min<std::size_t>(size, names.size()));
  return firstLanguage(names);
}

}  // namespace pembrel::shell::win
