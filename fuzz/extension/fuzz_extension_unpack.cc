// Unpacking hostile archives: whatever happens, nothing may appear outside the destination.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extension/unpack.h"

namespace {

namespace fs = std::filesystem;

// The folder that holds each run's destination and nothing else; removed at exit.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "pembrel-fuzz-unpack-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& sandbox() {
  static const Sandbox folder;
  return folder.path();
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
