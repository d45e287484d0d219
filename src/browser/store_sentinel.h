#pragma once

#include <string>
#include <string_view>

// The store page script asks for an installation by navigating its page to a sentinel address
// that no network can answer; the host cancels that navigation and reports it.
namespace pembrel::browser {

// The sentinel host lives in the reserved ".invalid" domain, so a navigation that slips through
// can never reach a real server. The store page script uses the same name.
inline constexpr std::string_view kStoreSentinelHost = "pembrel-store.invalid";
// Every sentinel address starts with this; the store item's identifier follows.
inline constexpr std::string_view kStoreSentinelPrefix = "https://pembrel-store.invalid/add/";

// True when the address asks for a store installation.
bool isStoreSentinel(std::string_view address);

// The identifier of the store item shown at `address` (a store detail page), or empty text.
std::string storeDetailID(std::string_view address);

}  // namespace pembrel::browser
