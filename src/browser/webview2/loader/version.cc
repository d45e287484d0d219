/*
 * Converts runtime versions between text and numbers and puts them in order.
 * CompareBrowserVersions sends both texts through parseVersion, which reads each number with
 * parsePart, and passes the results to compareVersions. Malformed text comes back as an error that
 * names the bad part.
 */
#include "browser/webview2/loader/version.h"

#include <charconv>
#include <tuple>

#include "base/strings.h"

namespace pembrel::webview2 {

namespace {

// A signed decimal number that fits 32 bits, with the sign written as "+" or "-" like any
// decimal number may be.
Result<std::int32_t> parsePart(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts a leading "-" but not "+", so the plus is removed by hand. The check after
  // it keeps "+-5" from being read as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') {
      return Error(quote(text) + " is not a decimal number");
    }
  }
  std::int32_t value = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (failure == std::errc::result_out_of_range) {
    return Error(quote(text) + " does not fit 32 bits");
  }
  // Comparing `end` with the end of the text rejects trailing characters: "12a" parses as 12 but
  // stops before the "a".
  if (failure != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return Error(quote(text) + " is not a decimal number");
  }
  return value;
}

}  // namespace

std::string versionText(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch) + "." + std::to_string(version.build);
  if (!version.channel.empty()) {
    text += " " + version.channel;
  }
  return text;
}

Result<Version> parseVersion(std::string_view text) {
  Version version;
  // A space in first position starts no channel: " beta" stays whole and then fails as a number.
  // In "120.0 beta" the channel is "beta" and "120.0" is left to split.
  if (const auto space = text.find(' '); space != std::string_view::npos && space > 0) {
    version.channel = std::string(text.substr(space + 1));
    text = text.substr(0, space);
  }
  const std::vector<std::string> parts = split(text, '.');
  if (parts.size() > 4) {
    return Error("too many version parts");
  }
  static constexpr const char* kNames[] = {"major", "minor", "patch", "build"};
  std::int32_t* const fields[] = {&version.major, &version.minor, &version.patch, &version.build};
  // Parts fill the fields from the left, so "120.1" gives 120, 1, 0, 0.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Result<std::int32_t> part = parsePart(parts[i]);
    if (!part) {
      return Error::wrap(std::string("bad ") + kNames[i] + " version: %w", part.error());
    }
    *fields[i] = part.value();
  }
  return version;
}

int compareVersions(const Version& a, const Version& b) {
  const auto left = std::tie(a.major, a.minor, a.patch, a.build);
  const auto right = std::tie(b.major, b.minor, b.patch, b.build);
  return left < right ? -1 : (right < left ? 1 : 0);
}

Result<int> CompareBrowserVersions(std::string_view v1, std::string_view v2) {
  Result<Version> first = parseVersion(v1);
  if (!first) {
    return Error::wrap("v1 invalid: %w", first.error());
  }
  // Reached when the first text is valid, so if both are bad the error names v1.
  Result<Version> second = parseVersion(v2);
  if (!second) {
    return Error::wrap("v2 invalid: %w", second.error());
  }
  return compareVersions(first.value(), second.value());
}

}  // namespace pembrel::webview2
