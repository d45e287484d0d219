#pragma once

#include <filesystem>
#include <string>

#include "shell/desktop_integration.h"

namespace pembrel::shell::win {

// Desktop integration on Windows: the shell's "open" action (ShellExecuteW), Explorer to show a
// file, the user's preferred interface language, the current user's registry entries of a
// candidate default browser followed by the Windows settings page where the user chooses it,
// site apps under %AppData%, and their shortcuts on the desktop.
class WindowsDesktopIntegration : public DesktopIntegration {
 public:
  // `executable` is the running program (runningExecutable()).
  explicit WindowsDesktopIntegration(std::filesystem::path executable);

  std::filesystem::path executable() const override { return executable_; }
  Status shellOpen(const std::string& target) override;
  Status openPath(const std::string& path, bool select) override;
  std::string uiLocale() const override;
  Status registerDefaultBrowser() override;
  Result<std::filesystem::path> appsFolder() const override;
  // The desktop shortcut only: Windows has no menu entry of a site app to write.
  Status createDesktopShortcut(const DesktopShortcut& shortcut) override;

 private:
  std::filesystem::path executable_;
};

}  // namespace pembrel::shell::win
