/*
 * Recognises web store links, builds the address a package is downloaded from and tells whether an
 * address belongs to the update service. StoreID narrows a link step by step, from scheme and host
 * to path and ID, and separates a link that is not the store's from a store link without an
 * extension. Hosts are lowercased and then compared whole, so a subdomain of a listed host does
 * not match.
 */
#include "extension/store.h"

#include <algorithm>

#include "base/strings.h"
#include "base/web_store_hosts.h"
#include "extension/errors.h"

namespace pembrel::extension {

namespace {

constexpr std::string_view kDefaultBrowserVersion = "140.0.0.0";

bool isHttps(const Url& address) {
  return toLowerAscii(address.scheme) == "https";
}

// The non-empty pieces of a path, so doubled and trailing slashes do not count.
std::vector<std::string> pathPieces(std::string_view path) {
  std::vector<std::string> pieces = split(path, '/');
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  return pieces;
}

}  // namespace

bool isExtensionID(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

Result<std::string> StoreID(std::string_view link) {
  Result<Url> parsed = Url::parse(trimSpace(link));
  if (!parsed) {
    return notStoreLinkError();
  }
  const Url& address = parsed.value();
  // Any explicit port is refused, 443 too: a real store link never names one.
  if (!isHttps(address) || address.userinfo || !address.port.empty()) {
    return notStoreLinkError();
  }
  const std::string host = toLowerAscii(address.hostname());
  if (host != kStoreHost && host != kLegacyStoreHost) {
    return notStoreLinkError();
  }
  const std::vector<std::string> pieces = pathPieces(address.path);
  // The two hosts lay out their paths differently: "/detail/name/id" on the current one,
  // "/webstore/detail/name/id" on the legacy one.
  const bool detailPage =
      host == kStoreHost ? !pieces.empty() && pieces[0] == "detail"
                         : pieces.size() >= 2 && pieces[0] == "webstore" && pieces[1] == "detail";
  // `detailPage` comes first because it guarantees that `pieces` is not empty. For a bare
  // "/detail" the last piece is "detail" itself, which fails the ID test.
  if (!detailPage || !isExtensionID(pieces.back())) {
    return noExtensionInLinkError();
  }
  return pieces.back();
}

std::string DownloadURL(std::string_view id, std::string_view version) {
  // A query string inside a query parameter: it is escaped as a whole below, so its "&" and "=" do
  // not split the outer query. `id` is not checked here.
  const std::string x = "id=" + std::string(id) + "&installsource=ondemand&uc";
  // Form encoding with the keys in ascending order.
  return "https://" + std::string(kUpdateRequestHost) +
         "/service/update2/crx?acceptformat=crx3&prodversion=" +
         escapeQueryComponent(version.empty() ? kDefaultBrowserVersion : version) +
         "&response=redirect&x=" + escapeQueryComponent(x);
}

bool isUpdateService(const Url& address) {
  // Unlike StoreID, this accepts an explicit port 443.
  if (!isHttps(address) || address.userinfo || (!address.port.empty() && address.port != "443")) {
    return false;
  }
  const std::string host = toLowerAscii(address.hostname());
  return std::find(kUpdateServiceHosts.begin(), kUpdateServiceHosts.end(), host) !=
         kUpdateServiceHosts.end();
}

}  // namespace pembrel::extension
