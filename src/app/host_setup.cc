/*
 * Translates stored shortcuts, extensions and settings into the browser layer's types; each
 * function builds a new value from its arguments and keeps no state.
 */
#include "app/host_setup.h"

namespace pembrel::app {

std::map<browser::Key, std::string> chordMap(const std::vector<model::Shortcut>& shortcuts) {
  std::map<browser::Key, std::string> chords;
  for (const model::Shortcut& shortcut : shortcuts) {
    // Codes of zero or below are skipped before the unsigned cast, which would turn -1 into a huge
    // key code.
    if (shortcut.Key && shortcut.Key->Code > 0) {
      const browser::Key chord{static_cast<unsigned>(shortcut.Key->Code), shortcut.Key->Ctrl,
                               shortcut.Key->Alt, shortcut.Key->Shift};
      // When two shortcuts share a chord, the later one in the list wins.
      chords[chord] = shortcut.Action;
    }
  }
  return chords;
}

std::vector<browser::PrivateExtension> privateExtensions(
    const std::vector<model::Extension>& extensions,
    const std::filesystem::path& extensionsFolder) {
  std::vector<browser::PrivateExtension> allowed;
  for (const model::Extension& extension : extensions) {
    if (extension.Enabled && extension.Private && !extension.Folder.empty()) {
      allowed.push_back({extension.ID, (extensionsFolder / extension.Folder).string()});
    }
  }
  return allowed;
}

browser::Permissions permissions(const model::Settings& settings) {
  return browser::Permissions{settings.Camera, settings.Microphone, settings.Location};
}

}  // namespace pembrel::app
