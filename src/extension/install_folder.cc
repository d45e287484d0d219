#include "extension/install_folder.h"

#include <cerrno>
#include <cstring>

#include "base/files_system_calls.h"

namespace pembrel::extension {

Status MoveIntoPlace(const std::filesystem::path& staging,
                     const std::filesystem::path& destination) {
  if (fileSystemCalls().rename(staging.c_str(), destination.c_str()) != 0) {
    return Error(std::string("Could not move the extension into place: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace pembrel::extension
