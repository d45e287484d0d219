#include "base/local_path.h"

#include <array>

#include "base/strings.h"

namespace pembrel {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool isReservedBaseName(std::string_view base) {
  const std::string name = toLowerAscii(base);
  static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                               "nul", "conin$", "conout$"};
  for (std::string_view device : kDevices) {
    if (name == device) {
      return true;
    }
  }
  if (name.starts_with("com") || name.starts_with("lpt")) {
    const std::string_view number = std::string_view(name).substr(3);
    // Superscript one, two and three count as digits for these devices.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00b9" ||
           number == "\u00b2" || number == "\u00b3";
  }
  return false;
}

// Device names stay devices with any extension and with trailing spaces ("NUL .txt"); some
// Windows versions treat "NUL.txt" as a file, the safe reading is that it is a device.
bool isReservedName(std::string_view element) {
  std::string_view base = element.substr(0, element.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  return isReservedBaseName(base);
}

}  // namespace

std::optional<std::vector<std::string_view>> localPathElements(std::string_view path) {
  if (path.empty() || isSeparator(path.front()) || path.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::string_view> elements;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) {
      ++end;
    }
    const std::string_view element = path.substr(begin, end - begin);
    begin = end + 1;
    if (isReservedName(element)) {
      return std::nullopt;
    }
    if (element.empty() || element == ".") {
      continue;
    }
    if (element == "..") {
      if (elements.empty()) {
        return std::nullopt;
      }
      elements.pop_back();
      continue;
    }
    elements.push_back(element);
  }
  return elements;
}

bool hasForbiddenCharacter(std::string_view name) {
  return name.find_first_of(":*?\"<>|") != std::string_view::npos;
}

}  // namespace pembrel
