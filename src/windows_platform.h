#pragma once

#include <filesystem>
#include <memory>

#include "browser/host.h"
#include "shell/desktop_integration.h"

// What the Windows program is made of besides its shell: the engine host module and the
// desktop integration. The one place the program's Windows parts are chosen.
namespace pembrel {

browser::HostModule& windowsHosts();

// Null while the program has no desktop integration: the controller then answers that there
// is no desktop to hand things to.
std::shared_ptr<shell::DesktopIntegration> windowsDesktop(const std::filesystem::path& executable);

}  // namespace pembrel
