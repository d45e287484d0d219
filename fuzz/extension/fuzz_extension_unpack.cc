// Unpacking hostile archives: whatever happens, nothing may appear outside the destination.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extension/unpack.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "pembrel-fuzz-unpack-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path destination = sandbox() / "staging";
  (void)pembrel::extension::Unpack(std::string_view(reinterpret_cast<const char*>(data), size),
                                   destination);
  for (const auto& entry : fs::directory_iterator(sandbox())) {
    if (entry.path() != destination) {
      std::abort();
    }
  }
  fs::remove_all(destination);
  return 0;
}
