#include "update/version.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/strings.h"

namespace pembrel::update {

namespace {

// A part that is not a plain decimal number counts as 0, and so does one too large to hold:
// whatever the service writes, the comparison stays defined.
std::uint64_t partValue(std::string_view part) {
  if (part.empty() || part.size() > 19 ||
      !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::vector<std::uint64_t> parts(std::string_view version) {
  version = trimSpace(version);
  if (version.starts_with('v')) {
    version.remove_prefix(1);
  }
  std::vector<std::uint64_t> values;
  for (const std::string& part : split(version, '.')) {
    values.push_back(partValue(part));
  }
  return values;
}

}  // namespace

bool newerVersion(std::string_view a, std::string_view b) {
  const std::vector<std::uint64_t> left = parts(a);
  const std::vector<std::uint64_t> right = parts(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::uint64_t x = i < left.size() ? left[i] : 0;
    const std::uint64_t y = i < right.size() ? right[i] : 0;
    if (x != y) {
      return x > y;
    }
  }
  return false;
}

}  // namespace pembrel::update
