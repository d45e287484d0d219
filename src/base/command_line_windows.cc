#include "base/command_line_windows.h"

namespace pembrel {

void appendArgument(std::wstring& line, std::wstring_view argument, Quoting quoting) {
  if (!line.empty()) {
    line += L' ';
  }
  if (quoting == Quoting::kWhenNeeded && !argument.empty() &&
      argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += character;
  }
  // Before the closing quote every backslash is doubled, so none of them escapes it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace pembrel
