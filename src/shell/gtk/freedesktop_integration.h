#pragma once

#include <filesystem>
#include <string>

#include "shell/desktop_integration.h"

namespace pembrel::shell::gtk {

// The browser's desktop file ID: the name of its desktop entry and of its icon.
inline constexpr const char* kBrowserDesktopID = "com.quorrel.Pembrel";

// Desktop integration on the freedesktop conventions: GIO opens files and addresses with the
// user's default programs, the file manager's org.freedesktop.FileManager1 interface shows a
// file, desktop entries and hicolor icons go under $XDG_DATA_HOME, launchers into the desktop
// folder, and xdg-settings makes the browser the default one.
class FreedesktopIntegration : public DesktopIntegration {
 public:
  // `executable` is the running program; `logo` the browser's logo as PNG bytes (256 x 256).
  FreedesktopIntegration(std::filesystem::path executable, std::string logo);

  std::filesystem::path executable() const override { return executable_; }
  Status shellOpen(const std::string& target) override;
  Status openPath(const std::string& path, bool select) override;
  std::string uiLocale() const override;
  Status registerDefaultBrowser() override;
  Result<std::filesystem::path> appsFolder() const override;
  Status createDesktopShortcut(const DesktopShortcut& shortcut) override;

 private:
  std::filesystem::path executable_;
  std::string logo_;
};

}  // namespace pembrel::shell::gtk
