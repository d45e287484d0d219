/*
 * Resolves the per-user data, configuration and desktop folders from the environment. The data and
 * configuration lookups share one helper, which takes an absolute path from a variable or else
 * falls back to a path under the home folder. The desktop lookup needs the home folder first, then
 * reads user-dirs.dirs from the configuration folder and passes its text to a parser that touches
 * no file itself.
 */
#include "shell/gtk/xdg_folders.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/strings.h"

namespace pembrel::shell::gtk {

namespace {

Result<std::filesystem::path> home() {
  std::filesystem::path folder = homeFolder();
  if (folder.empty()) {
    return Error("Pembrel could not find the user's home folder");
  }
  return folder;
}

// A base directory variable counts only when it holds an absolute path.
Result<std::filesystem::path> baseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // An empty value is not absolute either, so it falls back just like an unset one.
  if (value && std::filesystem::path(value).is_absolute()) {
    return std::filesystem::path(value);
  }
  Result<std::filesystem::path> folder = home();
  if (!folder) {
    return folder.error();
  }
  return folder.value() / fallback;
}

}  // namespace

Result<std::filesystem::path> userDataFolder() {
  return baseFolder("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> userConfigFolder() {
  return baseFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path desktopFolderIn(std::string_view userDirs,
                                      const std::filesystem::path& home) {
  // Lines of the form XDG_DESKTOP_DIR="$HOME/Desktop" or ="/absolute/path"; the last one wins,
  // as when the shell reads the file.
  std::filesystem::path found;
  for (const std::string& raw : split(userDirs, '\n')) {
    const std::string_view line = trimSpace(raw);
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    if (!line.starts_with(kKey)) {
      continue;
    }
    std::string_view value = line.substr(kKey.size());
    // The length check rejects a lone quote, which would pass as both first and last character and
    // make size() - 2 wrap around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
      continue;
    }
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) {
      // For $HOME/Desktop the rest is /Desktop, and its slash is dropped before joining, since
      // appending an absolute path would replace home. A value such as $HOMEwork is skipped.
      const std::string_view rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') {
        continue;
      }
      // "$HOME/" alone names the home folder, which the rules take as "no desktop folder".
      found = rest.size() <= 1 ? std::filesystem::path() : home / rest.substr(1);
    } else if (value.starts_with('/')) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

Result<std::filesystem::path> desktopFolder() {
  Result<std::filesystem::path> homePath = home();
  if (!homePath) {
    return homePath.error();
  }
  // Failing to find or read the configuration is no error here: it leads to the default below, as
  // does an empty answer from the parser.
  if (Result<std::filesystem::path> config = userConfigFolder(); config) {
    if (Result<std::string> text = readFile(config.value() / "user-dirs.dirs"); text) {
      std::filesystem::path named = desktopFolderIn(text.value(), homePath.value());
      if (!named.empty()) {
        return named;
      }
    }
  }
  return homePath.value() / "Desktop";
}

}  // namespace pembrel::shell::gtk
