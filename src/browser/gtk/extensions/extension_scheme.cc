/*
 * Answers WebKit's requests for chrome-extension addresses. A registered context hands each
 * request to serveRequest and on to serve, which parses the address, looks up the loaded
 * extension, checks that the requesting view may have it and works out who asks; only then is a
 * file read or the background page generated. Every request is finished once, by refuse or by the
 * response at the end of serve. A view has to be tracked by the runtime before it loads such an
 * address, since a request from an unknown view is refused.
 */
#include <libsoup/soup.h>

#include "browser/gtk/extensions/background_page.h"
#include "browser/gtk/extensions/extension_files.h"
#include "browser/gtk/extensions/extension_runtime.h"

// The chrome-extension: scheme: an extension's files, for its own pages and for the pages and
// extensions its "web_accessible_resources" name.
namespace pembrel::browser::gtk::extensions {

namespace {

constexpr std::string_view kOrigin = "chrome-extension://";
// Names the mark servePrivateContext leaves on a context, so that the scheme is registered there
// once.
constexpr char kServedKey[] = "pembrel-extension-scheme";

struct Address {
  std::string extension;
  std::string path;  // without the leading "/", percent escapes decoded
};

// The extension and file an address names; nothing for an address that is not one.
std::optional<Address> parseAddress(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) {
    return std::nullopt;
  }
  uri.remove_prefix(kOrigin.size());
  const std::size_t slash = uri.find('/');
  Address address;
  address.extension = std::string(uri.substr(0, slash));
  if (slash == std::string_view::npos) {
    return address;
  }
  std::string_view path = uri.substr(slash + 1);
  // The query and fragment are cut before the escapes are decoded, so an escaped "?" stays in the
  // file name: "a%3Fb.js?v=2" becomes "a?b.js".
  path = path.substr(0, path.find_first_of("?#"));
  // An escaped separator or NUL would name something else than the text shows; GLib refuses
  // both.
  GCharPtr decoded(g_uri_unescape_segment(path.data(), path.data() + path.size(), "/\\"));
  if (!decoded) {
    return std::nullopt;
  }
  address.path = decoded.get();
  return address;
}

std::string originOf(std::string_view address) {
  if (!address.starts_with(kOrigin)) {
    return {};
  }
  const std::size_t end = address.find('/', kOrigin.size());
  return std::string(address.substr(0, end));
}

// Each refusal has the same not-found code whatever its reason; just the message differs. The
// request does not take over the error, so it is freed here.
void refuse(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void ExtensionRuntime::serveRequest(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<ExtensionRuntime*>(self)->serve(request);
}

void ExtensionRuntime::servePrivateContext(WebKitWebContext* context) {
  // attach calls this for each new tab outside the main context, and such tabs can share a
  // context. WebKit accepts a scheme once per context, so later calls stop here.
  if (g_object_get_data(G_OBJECT(context), kServedKey) != nullptr) {
    return;
  }
  g_object_set_data(G_OBJECT(context), kServedKey, this);
  privateContexts_.push_back(context);
  webkit_web_context_register_uri_scheme(context, "chrome-extension", serveRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps extension files in an https page from being blocked as mixed content. CORS
  // enabled lets cross-origin requests reach the scheme, where the header added in serve decides
  // whether the page may read the answer.
  webkit_security_manager_register_uri_scheme_as_secure(security, "chrome-extension");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "chrome-extension");
}

void ExtensionRuntime::serve(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::optional<Address> address = parseAddress(uri);
  // The end iterator stands for both a malformed address and an unknown extension, so one check
  // below covers them.
  const auto found = address ? extensions_.find(address->extension) : extensions_.end();
  WebKitWebView* webView = webkit_uri_scheme_request_get_web_view(request);
  View* view = webView ? viewOf(webView) : nullptr;
  if (found == extensions_.end() || view == nullptr || !wanted(*view, *found->second)) {
    refuse(request, "This extension is not available.");
    return;
  }
  const Loaded& loaded = *found->second;
  const std::string& path = address->path;
  const std::string origin = std::string(kOrigin) + loaded.package.id;

  // Who asks: the document that made the request (its address is the referrer), else the page
  // the view shows. A view's own navigation to the address is the user's or the extension's.
  const gchar* viewURI = webkit_web_view_get_uri(webView);
  std::string requester = viewURI ? viewURI : "";
  // This must be worked out before the referrer replaces the requester, because it is about the
  // address the view itself has.
  const bool navigation = requester == uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* referrer = soup_message_headers_get_one(headers, "Referer")) {
      requester = referrer;
    }
  }
  const bool own = originOf(requester) == origin;
  // Stays false for the extension's own pages and for navigations, so the
  // Access-Control-Allow-Origin header goes only with files granted by isWebAccessible.
  bool accessible = false;
  // The generated page has no file behind it and belongs to the extension's background view alone;
  // even another page of the same extension is refused.
  if (isGeneratedBackgroundPage(path)) {
    if (view->backgroundOf != loaded.package.id) {
      refuse(request, "This file is not accessible.");
      return;
    }
  } else if (!own && !navigation) {
    const std::string requesterOrigin = originOf(requester);
    // An ordinary web page leaves this empty; a page of another extension leaves its bare
    // identifier.
    const std::string requesterExtension =
        requesterOrigin.empty() ? std::string() : requesterOrigin.substr(kOrigin.size());
    accessible = isWebAccessible(loaded.package, path, requester, requesterExtension);
    if (!accessible) {
      refuse(request, "This file is not accessible to the page.");
      return;
    }
  }

  std::string body;
  std::string type = "text/html";
  if (isGeneratedBackgroundPage(path)) {
    body = generatedBackgroundPage(loaded.package);
  } else {
    Result<std::string> contents = readExtensionFile(loaded.package.folder, path);
    if (!contents) {
      refuse(request, contents.error().message());
      return;
    }
    body = std::move(contents.value());
    type = mimeTypeOf(path);
  }
  // The bytes are a copy of the body and the stream holds its own reference, so the data lasts
  // until WebKit has read it, after this method has returned.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              loaded.package.contentSecurityPolicy.c_str());
  if (accessible) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  }
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace pembrel::browser::gtk::extensions
