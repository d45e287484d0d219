#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Desktop entries (".desktop" files) as the freedesktop desktop entry rules write them.
namespace pembrel::shell::gtk {

// A value of type string or localestring: backslash, newline, tab and carriage return escaped,
// so that no value can end its line and start another key.
std::string entryString(std::string_view text);

// One argument of an Exec key: always quoted, with the characters that are special inside the
// quotes escaped, "%" doubled (it starts a field code), and then written as a string value.
std::string execArgument(std::string_view argument);

// The text of a "[Desktop Entry]" group with these keys in this order; each value must already
// be in its written form.
std::string desktopEntry(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace pembrel::shell::gtk
