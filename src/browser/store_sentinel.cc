#include "browser/store_sentinel.h"

#include <regex>

#include "base/url.h"
#include "extension/endpoints.h"

namespace pembrel::browser {

bool isStoreSentinel(std::string_view address) {
  return address.starts_with(kStoreSentinelPrefix);
}

std::string storeDetailID(std::string_view address) {
  static const std::regex detailPath("^/detail/(?:[^/]+/)?([a-p]{32})/?$");
  const Result<Url> url = Url::parse(address);
  if (!url || url.value().scheme != "https" || url.value().host != extension::kStoreHost ||
      !url.value().port.empty() || url.value().userinfo) {
    return {};
  }
  std::smatch match;
  if (!std::regex_match(url.value().path, match, detailPath)) {
    return {};
  }
  return match[1].str();
}

}  // namespace pembrel::browser
