#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/url.h"
#include "model/state.h"

namespace pembrel::model {

// The built-in web search engines: settings key -> search address template, where "%s" stands
// for the escaped search text. The key "custom" is not here; it selects the user's own template.
const std::map<std::string, std::string>& SearchEngines();

// The address to load for whatever was typed, passed on the command line or asked for by a page:
// a local file, an explicit address, a bare host name or a web search with the chosen engine.
// Control characters and every scheme except HTTP, HTTPS, files and installed extension pages
// are refused with a sentence for the user.
Result<std::string> ResolveAddress(std::string_view text, const Settings& settings);

// True when a custom search template is usable: an HTTP(S) address without white space or user
// information whose "%s" stands in the path, query or fragment, never in the host.
bool ValidSearchTemplate(std::string_view text);

// The URL with the unroutable "any" hosts (0.0.0.0 and ::) rewritten to the loopback address,
// which is what a user who types them means; the port is kept.
Url normalizeLoopback(Url url);

// True for an absolute Windows path: a drive letter, a colon and a separator, or a UNC path
// beginning with two backslashes or two slashes.
bool isAbsoluteWindowsPath(std::string_view text);

}  // namespace pembrel::model
