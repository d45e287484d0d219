/*
 * Serves files from the asset table built into the program, copying type and bytes into strings
 * the caller owns.
 */
#include "program_files.h"

#include <string_view>

#include "pembrel/frontend_assets.h"

namespace pembrel {

std::optional<shell::AssetResponse> frontEndFile(const shell::AssetRequest& request) {
  // "/app.js?v=2" is looked up as "/app.js"; without a '?', find gives npos and the whole path is
  // kept.
  const std::string_view path = std::string_view(request.path).substr(0, request.path.find('?'));
  const Asset* asset = findFrontendAsset(path);
  if (!asset) {
    return std::nullopt;
  }
  shell::AssetResponse response;
  response.contentType = std::string(asset->mime);
  response.body = std::string(asset->bytes);
  return response;
}

std::string programLogo() {
  const Asset* asset = findFrontendAsset("/pembrel-logo.png");
  return asset ? std::string(asset->bytes) : std::string();
}

}  // namespace pembrel
