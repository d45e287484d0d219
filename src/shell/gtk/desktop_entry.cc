/*
 * Builds desktop entry text from the inside out: entryString escapes one value, execArgument
 * quotes an argument and then passes it through entryString, and desktopEntry joins finished
 * values into lines without escaping them.
 */
#include "shell/gtk/desktop_entry.h"

namespace pembrel::shell::gtk {

std::string entryString(std::string_view text) {
  std::string written;
  for (const char c : text) {
    switch (c) {
      case '\\':
        written += "\\\\";
        break;
      case '\n':
        written += "\\n";
        break;
      case '\t':
        written += "\\t";
        break;
      case '\r':
        written += "\\r";
        break;
      default:
        written += c;
    }
  }
  return written;
}

// Escaping happens twice: a$b is quoted as "a\$b" and then written as "a\\$b", and one backslash
// ends up as four. 50% becomes "50%%".
std::string execArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
    if (c == '%') {
      quoted += '%';
    }
  }
  quoted += '"';
  return entryString(quoted);
}

std::string desktopEntry(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& [key, value] : keys) {
    text += key + "=" + value + "\n";
  }
  return text;
}

}  // namespace pembrel::shell::gtk
