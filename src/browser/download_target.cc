/*
 * Chooses the path for a download. downloadTarget reduces the suggested name to one element with
 * fileName and then tries numbered variants until the caller's predicate reports a free one;
 * fileTaken is such a predicate for the real file system.
 */
#include "browser/download_target.h"

#include <string>
#include <system_error>

#include "base/utf8_path.h"

namespace pembrel::browser {

namespace {

constexpr int kMaxNumberedNames = 10000;

std::string fileName(std::string_view suggested) {
  // Both separators are cut on every system. A suggestion ending in one, such as "a/b/", leaves an
  // empty name and becomes "download".
  const size_t slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // ".." would leave the folder; "." and an empty name name no file.
  if (name.empty() || name == "." || name == "..") {
    return "download";
  }
  return name;
}

}  // namespace

std::filesystem::path downloadTarget(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  const std::string name = fileName(suggested);
  // Only the last dot starts the extension. "README" has none and becomes "README (1)".
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  std::filesystem::path candidate = folder / pathFromUtf8(name);
  // The limit is tested before the predicate, so the name numbered 9999 is returned without being
  // checked.
  for (int n = 1; n < kMaxNumberedNames && taken(candidate); ++n) {
    candidate = folder / pathFromUtf8(stem + " (" + std::to_string(n) + ")" + extension);
  }
  return candidate;
}

bool fileTaken(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as taken. A
  // failed query gives another type than not_found and counts as well.
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace pembrel::browser
