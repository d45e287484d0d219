#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "browser/webview2/loader/version.h"

namespace pembrel::webview2 {

// The runtime's client library and its version.
struct ClientDll {
  std::filesystem::path path;
  Version version;
};

// The one error for every form of absence: no key, no value, an old version, no library.
const Error& noWebView2Found();

// The library inside an installation or fixed-version folder.
std::filesystem::path clientDllIn(const std::filesystem::path& folder);

// Searches the four release channels (stable first, or canary first with `preferCanary`), each
// machine-wide and then per user, in the 32-bit registry view. Absence moves on to the next
// place; any other registry or file error stops the search.
Result<ClientDll> findInstalledClientDll(bool preferCanary);

// The library of a fixed-version runtime in `folder` (relative to the executable's folder when
// relative). Its version is not known from the path and stays zero.
Result<ClientDll> findEmbeddedClientDll(const std::filesystem::path& folder);

// Where the runtime's updater keeps a channel's state, and the channel's name.
struct ReleaseChannel {
  const char* name;
  const wchar_t* identifier;
};
inline constexpr ReleaseChannel kReleaseChannels[] = {
    {"", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {"beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {"dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {"canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
};
inline constexpr const wchar_t* kClientStateKey = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

}  // namespace pembrel::webview2
