#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace pembrel::shell {

// The front end never frames anything or embeds plug-ins, so nothing but its own documents can
// ever run in its views (and reach the shell's message channel there).
inline constexpr const char* kFrontEndContentPolicy =
    "frame-src 'none'; child-src 'none'; object-src 'none'";

// The address of a path inside the front-end files served under `origin` ("/" becomes
// "<origin>/").
std::string addressInOrigin(std::string_view origin, std::string_view path);

// The path and query of an address under `origin`, without its fragment; nothing for any other
// address (another scheme, host, port or user information).
std::optional<std::string> pathInOrigin(std::string_view origin, std::string_view address);

// Answers the front end's requests: the handler placed in front first, then the files; only
// GET and HEAD are served.
class AssetServer {
 public:
  AssetServer(AssetHandler handler, AssetHandler files);

  AssetResponse answer(const AssetRequest& request) const;

 private:
  AssetHandler handler_;
  AssetHandler files_;
};

}  // namespace pembrel::shell
