/*
 * Carries out the shell's desktop requests on Windows by forwarding them to this namespace's free
 * functions and handing their failures back to the caller. The one piece of state is the program's
 * path, fixed at construction, from which the default-browser rows are built. Folder lookups come
 * first wherever a path or shortcut depends on them.
 */
#include "shell/win/desktop_windows.h"

#include <utility>

#include "shell/win/desktop_folders.h"
#include "shell/win/desktop_language.h"
#include "shell/win/desktop_open.h"
#include "shell/win/registry_rows.h"
#include "shell/win/shortcut_file.h"

namespace pembrel::shell::win {

namespace fs = std::filesystem;

WindowsDesktopIntegration::WindowsDesktopIntegration(fs::path executable)
    : executable_(std::move(executable)) {}

Status WindowsDesktopIntegration::shellOpen(const std::string& target) {
  return win::shellOpen(target, "");
}

Status WindowsDesktopIntegration::openPath(const std::string& path, bool select) {
  // The `win::` matters: unqualified, the name would find this member and call itself without end.
  return win::openPath(path, select);
}

std::string WindowsDesktopIntegration::uiLocale() const {
  return win::uiLocale();
}

Status WindowsDesktopIntegration::registerDefaultBrowser() {
  // A failed write returns here, so the settings page opens only after the rows exist.
  if (Status written = writeUserRegistryRows(defaultBrowserRows(executable_)); !written) {
    return written;
  }
  // Windows lets only the user choose the default browser: the settings page asks them.
  return win::shellOpen(kDefaultAppsPage, "");
}

Result<fs::path> WindowsDesktopIntegration::appsFolder() const {
  Result<fs::path> configuration = appDataFolder();
  if (!configuration) {
    return configuration.error();
  }
  // Builds the path only; the folder may not exist yet.
  return configuration.value() / L"Pembrel" / L"Apps";
}

Status WindowsDesktopIntegration::createDesktopShortcut(const DesktopShortcut& shortcut) {
  Result<fs::path> desktop = desktopFolder();
  if (!desktop) {
    return desktop.error();
  }
  return placeShortcut(desktop.value(), shortcut);
}

}  // namespace pembrel::shell::win
