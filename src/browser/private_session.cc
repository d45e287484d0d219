#include "browser/private_session.h"

#include "base/id.h"
#include "base/strings.h"

namespace pembrel::browser {

namespace {

// The engine keeps a named profile's files in a folder of this prefix and the profile's name.
constexpr std::string_view kProfileFolderPrefix = "WV2Profile_";

constexpr size_t kProfileNameRandomBytes = 16;

}  // namespace

std::string newPrivateProfileName(bool temporary) {
  return std::string(temporary ? kTemporaryProfilePrefix : kInPrivateProfilePrefix) +
         randomHex(kProfileNameRandomBytes);
}

bool isLeftoverPrivateProfile(std::string_view folderName) {
  static const std::string leftover =
      toLowerAscii(std::string(kProfileFolderPrefix) + std::string(kTemporaryProfilePrefix));
  return toLowerAscii(folderName).starts_with(leftover);
}

}  // namespace pembrel::browser
