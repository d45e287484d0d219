#pragma once

#include <string>
#include <string_view>

// The user's interface language as Windows reports it.
namespace pembrel::shell::win {

// The first name of a list of language names as Windows writes it (each name ended by a NUL,
// the list by one more); "en" for an empty list.
std::string firstLanguage(std::wstring_view names);

// The first of the user's preferred interface languages ("en-US"); "en" when Windows reports
// none or cannot say.
std::string uiLocale();

}  // namespace pembrel::shell::win
