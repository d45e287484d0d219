/*
 * Finds and reads a file of an extension by its path relative to the extension's folder, and names
 * the MIME type that goes with a file's ending. The path is checked element by element before
 * anything is read, and each failure gives the same kind of error.
 */
#include "browser/gtk/extensions/extension_files.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "base/local_path.h"
#include "base/strings.h"
#include "extension/limits.h"
#include "extension/posix_files.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// Used for refused paths and failed reads alike, so the caller cannot tell a missing file from a
// forbidden one.
Error notInExtension(std::string_view relative) {
  return Error("The file " + quote(relative) + " is not part of the extension.");
}

}  // namespace

Result<std::string> readExtensionFile(const std::filesystem::path& folder,
                                      std::string_view relative) {
  // Leading slashes go first, so "/img/a.png" is looked up below `folder`; appended as it is, an
  // absolute path would replace the folder.
  while (relative.starts_with('/')) {
    relative.remove_prefix(1);
  }
  // Backslashes separate elements on Windows; a page could use one to climb out there.
  if (relative.find('\\') != std::string_view::npos) {
    return notInExtension(relative);
  }
  const auto elements = localPathElements(relative);
  if (!elements || elements->empty()) {
    return notInExtension(relative);
  }
  std::filesystem::path path = folder;
  // For "a/b/c.js" this checks "a" and then "a/b"; the last element is left to readRegularFile().
  for (std::size_t i = 0; i + 1 < elements->size(); ++i) {
    path /= std::string((*elements)[i]);
    Result<struct stat> info = extension::linkStatus(path);
    if (!info || !S_ISDIR(info.value().st_mode)) {
      return notInExtension(relative);
    }
  }
  path /= std::string(elements->back());
  Result<std::string> contents =
      extension::readRegularFile(path, extension::kMaxUnpackedBytes, notInExtension(relative));
  if (!contents) {
    return notInExtension(relative);
  }
  return contents;
}

std::string mimeTypeOf(std::string_view relative) {
  // The size must equal the number of entries: a spare slot would hold an empty ending, which
  // every name ends with, and the fallback below would never be reached.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"}, {".wasm", "application/wasm"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff", "font/woff"},       {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
      {".otf", "font/otf"},         {".txt", "text/plain"},        {".xml", "application/xml"},
      {".mp3", "audio/mpeg"},
  }};
  // Endings are listed in lower case, so "A.PNG" has to be lowered to match ".png".
  const std::string lower = toLowerAscii(relative);
  for (const auto& [ending, type] : kTypes) {
    if (lower.ends_with(ending)) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace pembrel::browser::gtk::extensions
