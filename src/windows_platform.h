#pragma once

#include <filesystem>
#include <memory>

#include "browser/host.h"
#include "shell/desktop_integration.h"

// What the Windows program is made of besides its shell: the engine host module and the
// desktop integration. The one place the program's Windows parts are chosen.
namespace pembrel {

browser::HostModule& windowsHosts();

// The shell's open action, Explorer, the interface language, the default-browser entries and
// site apps' shortcuts.
std::shared_ptr<shell::DesktopIntegration> windowsDesktop(const std::filesystem::path& executable);

}  // namespace pembrel
