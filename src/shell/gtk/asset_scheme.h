#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/asset_server.h"
#include "shell/shell.h"

namespace pembrel::shell::gtk {

// The front end's files reach its web views through a URI scheme of their own, so they never
// leave the process and no page view can load them: only the front end's web context knows it.
inline constexpr const char* kAssetScheme = "pembrel";
inline constexpr const char* kAssetOrigin = "pembrel://app";

// The address of a path inside the front-end files ("/" becomes "pembrel://app/").
std::string assetAddress(std::string_view path);

// The path and query of an address of the front-end files, or nothing for any other address.
std::optional<std::string> assetPath(std::string_view address);

// Answers the scheme's requests: the handler placed in front first, then the files.
class AssetScheme {
 public:
  AssetScheme(AssetHandler handler, AssetHandler files);
  AssetScheme(const AssetScheme&) = delete;
  AssetScheme& operator=(const AssetScheme&) = delete;

  // Registers the scheme on `context`; this object must outlive the context.
  void registerOn(WebKitWebContext* context);

  AssetResponse answer(const AssetRequest& request) const { return server_.answer(request); }

 private:
  static void onRequest(WebKitURISchemeRequest* request, gpointer self);

  AssetServer server_;
};

}  // namespace pembrel::shell::gtk
