#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pembrel::webview2 {

// A WebView2 runtime version: four numbers and the release channel ("" for stable, else "beta",
// "dev" or "canary").
struct Version {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
  std::int32_t build = 0;
  std::string channel;
};

// "120.0.2210.91", with " beta" (a space and the channel) when the channel is not empty.
std::string versionText(const Version& version);

// Parses "a.b.c.d" with up to four signed 32-bit parts (missing ones are 0); a space after the
// first character starts the channel.
Result<Version> parseVersion(std::string_view text);

// -1, 0 or 1 by major, minor, patch and build; the channel does not count.
int compareVersions(const Version& a, const Version& b);

// Parses both texts and compares them.
Result<int> CompareBrowserVersions(std::string_view v1, std::string_view v2);

// Installed runtimes older than this are ignored.
inline constexpr std::string_view kMinimumRuntimeVersion = "86.0.616.0";

}  // namespace pembrel::webview2
