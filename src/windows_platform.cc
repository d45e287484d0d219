/*
 * Hands out the Windows implementations behind the shared interfaces: one host module for the
 * whole process, but a new desktop integration for each call.
 */
#include "windows_platform.h"

#include <utility>

#include "browser/win/win_host_module.h"
#include "shell/win/desktop_windows.h"

namespace pembrel {

browser::HostModule& windowsHosts() {
  static browser::win::WinHostModule hosts;
  return hosts;
}

std::shared_ptr<shell::DesktopIntegration> windowsDesktop(const std::filesystem::path& executable) {
  return std::make_shared<shell::win::WindowsDesktopIntegration>(executable);
}

}  // namespace pembrel
