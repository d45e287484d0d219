#pragma once

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

namespace pembrel::extension::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    // Windows has no mkdtemp: a random name, taken when creating it succeeds.
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("pembrel-ext-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "pembrel-ext-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
#endif
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const {
    return path_;
  }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pembrel::extension::testing
