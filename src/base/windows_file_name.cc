/*
 * Decides whether a UTF-8 name can be used unchanged as a file name on Windows, using only byte
 * comparisons and no system call. isWindowsFileName combines the checks on the ending, the device
 * names and the single characters.
 */
#include "base/windows_file_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pembrel {

namespace {

constexpr std::array<std::string_view, 4> kDeviceNames = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kNumberedDeviceNames = {"COM", "LPT"};

// The casts matter because toupper is undefined for negative values, which bytes of non-ASCII
// letters can be where char is signed.
bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Only the part before the first dot counts, without its trailing spaces: "nul.tar.gz" gives "nul"
// and "con .txt" gives "con", both device names.
bool isDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  if (std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                  [&](std::string_view device) { return sameLetters(stem, device); })) {
    return true;
  }
  // Exactly one digit from 1 to 9 must follow, so "lpt1" matches while "COM0" and "COM10" do not.
  return stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
         std::any_of(
             kNumberedDeviceNames.begin(), kNumberedDeviceNames.end(),
             [&](std::string_view device) { return sameLetters(stem.substr(0, 3), device); });
}

// Bytes from 0x80 up pass, which lets non-ASCII letters through. Both slashes are refused, so a
// path with separators is not a name.
bool isReservedCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7f ||
         std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool isWindowsFileName(std::string_view name) {
  return !name.empty() && name.back() != '.' && name.back() != ' ' && !isDeviceName(name) &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return isReservedCharacter(static_cast<unsigned char>(c)); });
}

}  // namespace pembrel
