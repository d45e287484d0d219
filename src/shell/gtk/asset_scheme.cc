/*
 * Carries requests for the front end's own scheme from WebKit to an AssetServer and turns its
 * answers back into WebKit responses. registerOn gives WebKit a raw pointer to this object, which
 * comes back as self in onRequest. There the address becomes a path, answer() supplies status,
 * type and body, and fixed policy and cache headers are added. An address outside the origin gets
 * a 404 without reaching the server.
 */
#include "shell/gtk/asset_scheme.h"

#include "base/glib_handles.h"

namespace pembrel::shell::gtk {

std::string assetAddress(std::string_view path) {
  return addressInOrigin(kAssetOrigin, path);
}

std::optional<std::string> assetPath(std::string_view address) {
  return pathInOrigin(kAssetOrigin, address);
}

AssetScheme::AssetScheme(AssetHandler handler, AssetHandler files)
    : server_(std::move(handler), std::move(files)) {}

void AssetScheme::registerOn(WebKitWebContext* context) {
  // The last argument is a destroy notification; it stays null because the context does not own
  // this object.
  webkit_web_context_register_uri_scheme(context, kAssetScheme, &AssetScheme::onRequest, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps these files from counting as mixed content, and CORS-enabled lets cross-origin
  // requests to the scheme go through the CORS checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

void AssetScheme::onRequest(WebKitURISchemeRequest* request, gpointer self) {
  AssetRequest asked;
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  asked.method = method ? method : "GET";
  AssetResponse response;
  response.status = 404;
  response.contentType = "text/plain";
  if (std::optional<std::string> path = assetPath(webkit_uri_scheme_request_get_uri(request))) {
    asked.path = std::move(*path);
    // The whole response is replaced, so the 404 and text/plain set above survive only for foreign
    // addresses.
    response = static_cast<AssetScheme*>(self)->answer(asked);
  }

  // g_bytes_new copies the body, because the engine may read the stream after this function has
  // returned and response is gone.
  GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
  GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> answer = adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!response.contentType.empty()) {
    // The engine takes the type from here; the page sees only the headers.
    webkit_uri_scheme_response_set_content_type(answer.get(), response.contentType.c_str());
    soup_message_headers_replace(headers, "Content-Type", response.contentType.c_str());
  }
  soup_message_headers_append(headers, "Content-Security-Policy", kFrontEndContentPolicy);
  // The favicon route's answers change while the program runs; the files are in memory anyway.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace pembrel::shell::gtk
