// Any text, with any engine choice, either is refused with a message or resolves to an address
// the browser can load: about:blank, or a URL of an allowed scheme that resolves to itself again
// (restored tabs are resolved once more at every start, so the result must be stable).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"
#include "model/address.h"

namespace {

using pembrel::model::ResolveAddress;

pembrel::model::Settings settingsFor(std::uint8_t choice) {
  pembrel::model::Settings settings;
  switch (choice % 4) {
    case 0:
      settings.SearchEngine = "google";
      break;
    case 1:
      settings.SearchEngine = "yandex";
      break;
    case 2:
      settings.SearchEngine = "custom";
      settings.CustomSearchURL = "http://search.example:8080/find?q=%s#%s";
      break;
    default:
      settings.SearchEngine = "missing";
      break;
  }
  return settings;
}

bool allowedScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "chrome-extension";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const pembrel::model::Settings settings = settingsFor(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // The same text as a custom template must never crash the check either.
  (void)pembrel::model::ValidSearchTemplate(text);

  const pembrel::Result<std::string> resolved = ResolveAddress(text, settings);
  if (!resolved.ok()) {
    if (resolved.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  const std::string& address = resolved.value();
  if (address == "about:blank") {
    return 0;
  }
  const pembrel::Result<pembrel::Url> url = pembrel::Url::parse(address);
  if (!url.ok() || !allowedScheme(url.value().scheme)) {
    std::abort();
  }
  const pembrel::Result<std::string> again = ResolveAddress(address, settings);
  if (!again.ok() || again.value() != address) {
    std::abort();
  }
  return 0;
}
