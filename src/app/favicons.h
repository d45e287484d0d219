#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/shell.h"

// The favicon cache: the last icon of each site origin, kept on disk so that history entries,
// saved links and unloaded tabs can show it, and served to the front end at "/favicon?url=...".
namespace pembrel::app {

inline constexpr size_t kFaviconMaxBytes = 131072;
inline constexpr size_t kFaviconsKept = 256;

// The origin an icon is kept under: "https://host" with the host in lower case, IPv6 hosts in
// brackets and a port only when it is not the scheme's default. Empty for addresses that are not
// HTTP(S) or have no host.
std::string faviconOrigin(std::string_view address);

// The cache file of an origin: a digest of the origin, so no address can name another path.
std::filesystem::path faviconFile(const std::filesystem::path& folder, std::string_view origin);

// Stores a "data:image/png;base64," icon for the page's origin, replacing the previous one, and
// forgets the sites seen least recently beyond 256. Blocks on the cache's lock; meant for a
// background thread. Problems are not reported: the cache only ever loses an icon.
void saveFavicon(const std::filesystem::path& folder, const std::string& address,
                 const std::string& favicon);

// The "/favicon" route, asked before the front end's files: the cached icon of the origin of the
// query parameter "url", or 404. Any other path is left to the files.
shell::AssetHandler faviconRoute(std::filesystem::path folder);

}  // namespace pembrel::app
