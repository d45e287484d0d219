// The update service's answer: it is refused with a message or read into a version and an
// address, and what the update window is told about it is consistent: a version is never newer
// than itself, so an installed update of the latest version (any but none at all) is the latest.
#include <cstdlib>

#include "update/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  pembrel::Result<pembrel::update::ServerVersionResponse> answer =
      pembrel::update::decodeVersionAnswer(body);
  if (!answer) {
    if (answer.error().message().empty()) {
      std::abort();
    }
    return 0;
  }
  const pembrel::update::ServerVersionResponse& latest = answer.value();
  const pembrel::update::SelfUpdateResponse response =
      pembrel::update::makeResponse(latest, latest.LatestVersion, latest.LatestVersion);
  if (response.ShouldUpdate || response.Ready == latest.LatestVersion.empty() ||
      !response.URL.starts_with(latest.BaseURL) ||
      response.BinarySignatureURL != response.URL + ".minisig") {
    std::abort();
  }
  (void)pembrel::dumpJson(pembrel::update::toJson(response));
  return 0;
}
