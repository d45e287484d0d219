/*
 * Converts between paths and addresses under an origin, and answers requests from two handlers in
 * turn. The first handler to return a response wins; other outcomes become plain-text error
 * responses without a body.
 */
#include "shell/asset_server.h"

namespace pembrel::shell {

namespace {

AssetResponse status(int code) {
  AssetResponse response;
  response.status = code;
  response.contentType = "text/plain";
  return response;
}

}  // namespace

std::string addressInOrigin(std::string_view origin, std::string_view path) {
  std::string address(origin);
  if (path.empty() || path.front() != '/') {
    address += '/';
  }
  address += path;
  return address;
}

std::optional<std::string> pathInOrigin(std::string_view origin, std::string_view address) {
  if (address.substr(0, origin.size()) != origin) {
    return std::nullopt;
  }
  std::string_view rest = address.substr(origin.size());
  if (rest.empty()) {
    return std::string("/");
  }
  if (rest.front() != '/') {
    return std::nullopt;  // another host, a port or user information
  }
  rest = rest.substr(0, rest.find('#'));
  return std::string(rest);
}

AssetServer::AssetServer(AssetHandler handler, AssetHandler files)
    : handler_(std::move(handler)), files_(std::move(files)) {}

AssetResponse AssetServer::answer(const AssetRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    return status(405);
  }
  for (const AssetHandler* source : {&handler_, &files_}) {
    // An unset handler is skipped, and one that returns nothing passes the request on to the next.
    if (*source) {
      if (std::optional<AssetResponse> response = (*source)(request)) {
        return std::move(*response);
      }
    }
  }
  return status(404);
}

}  // namespace pembrel::shell
