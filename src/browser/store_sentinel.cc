#include "browser/store_sentinel.h"

#include <algorithm>

#include "base/url.h"
#include "base/web_store_hosts.h"

namespace pembrel::browser {

namespace {

// Store item identifiers are 32 letters from "a" to "p".
bool isItemID(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace

bool isStoreSentinel(std::string_view address) {
  return address.starts_with(kStoreSentinelPrefix);
}

std::string storeDetailID(std::string_view address) {
  const Result<Url> url = Url::parse(address);
  if (!url || url.value().scheme != "https" || url.value().host != kStoreHost ||
      !url.value().port.empty() || url.value().userinfo) {
    return {};
  }
  // "/detail/<id>" or "/detail/<name>/<id>", with or without a final slash. Read by hand: a
  // page chooses its address, and a backtracking pattern would recurse once per character.
  std::string_view rest = url.value().path;
  constexpr std::string_view kDetail = "/detail/";
  if (!rest.starts_with(kDetail)) {
    return {};
  }
  rest.remove_prefix(kDetail.size());
  if (rest.ends_with('/')) {
    rest.remove_suffix(1);
  }
  const size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view name = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    if (name.empty() || rest.find('/') != std::string_view::npos) {
      return {};
    }
  }
  return isItemID(rest) ? std::string(rest) : std::string();
}

}  // namespace pembrel::browser
