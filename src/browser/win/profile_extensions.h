#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/try.h"
#include "browser/host.h"
#include "browser/win/com_owner.h"

// Extensions loaded into an engine profile (ICoreWebView2Profile7): the regular profile of every
// window's ordinary tabs and the temporary profiles of private sessions.
namespace pembrel::browser::win {

inline constexpr const char* kProfile7 = "{7B4C7906-A1AA-4CB4-B723-DB09F813D541}";

// "WebView2 could not <verb> (HRESULT 0x...)" for a failure code, nothing for success.
std::optional<Error> extensionFailure(HRESULT code, const std::string& verb);

// Asks the profile to load the unpacked extension in `folder`; `done` gets the answer later.
Status addExtensionTo(const webview2::RawCOM& profile, const std::filesystem::path& folder,
                      std::function<void(Result<Extension>)> done);

// Lists the profile's extensions and hands them (borrowed, valid during the call) to `visit`;
// a listing failure, or an error `visit` returns, goes to `failure`.
using ExtensionVisit = std::function<Status(const std::vector<webview2::RawCOM>&)>;
Status eachExtensionIn(const webview2::RawCOM& profile, ExtensionVisit visit,
                       std::function<void(const Error&)> failure);

// The engine's description of one extension; an unreadable identifier is an error.
Result<Extension> describeExtension(const webview2::RawCOM& extension);

// Removes or switches one listed extension; `done` gets the engine's answer later.
Status removeExtension(const webview2::RawCOM& extension, std::function<void(Status)> done);
Status enableExtension(const webview2::RawCOM& extension, bool enabled,
                       std::function<void(Status)> done);

// Removes the extension with this identifier; answers and failures are ignored.
void removeExtensionQuietly(const webview2::RawCOM& profile, const std::string& id);

}  // namespace pembrel::browser::win
