// Unpacking hostile archives: whatever happens, nothing may appear outside the destination.
#include <cstdlib>
#include <filesystem>

#include "extension/unpack.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const pembrel::fuzz::ScratchFolder sandbox("unpack");
  const fs::path destination = sandbox.path() / "staging";
  (void)pembrel::extension::Unpack(std::string_view(reinterpret_cast<const char*>(data), size),
                                   destination);
  // Only the sandbox's top level is listed: staging may be there or absent, but a sibling means
  // that an entry escaped.
  for (const auto& entry : fs::directory_iterator(sandbox.path())) {
    if (entry.path() != destination) {
      std::abort();
    }
  }
  // The sandbox is shared by all inputs, so leftovers would reach the next one; a missing folder
  // is no error here.
  fs::remove_all(destination);
  return 0;
}
