#pragma once

#include <array>
#include <string_view>

// The Chrome Web Store and its update service: every host name the extension packages trust,
// and the store pages the engine hosts recognise.
namespace pembrel {

// The store's current web site: /detail/NAME/ID and /detail/ID.
inline constexpr std::string_view kStoreHost = "chromewebstore.google.com";
// The store's former web site: /webstore/detail/NAME/ID.
inline constexpr std::string_view kLegacyStoreHost = "chrome.google.com";

// The update service: the host that DownloadURL addresses, the content host it redirects
// package downloads to, and its alternative service host.
inline constexpr std::string_view kUpdateRequestHost = "clients2.google.com";
inline constexpr std::string_view kUpdateContentHost = "clients2.googleusercontent.com";
inline constexpr std::string_view kUpdateAlternativeHost = "update.googleapis.com";
inline constexpr std::array<std::string_view, 3> kUpdateServiceHosts = {
    kUpdateRequestHost, kUpdateContentHost, kUpdateAlternativeHost};

}  // namespace pembrel
