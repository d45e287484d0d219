#pragma once

#include <string>
#include <string_view>

// Building a Windows command line, which a started program splits back into its arguments by
// the C runtime's rules (the ones CommandLineToArgvW follows).
namespace pembrel {

enum class Quoting {
  kWhenNeeded,  // only an argument that is empty or holds white space or a double quote
  kAlways,      // for programs that read more into a bare argument than the C runtime does
};

// Appends `argument` to `line`, after a space unless `line` is empty. A quoted argument has its
// backslashes doubled only where they precede a quote.
void appendArgument(std::wstring& line, std::wstring_view argument,
                    Quoting quoting = Quoting::kWhenNeeded);

}  // namespace pembrel
