#pragma once

#include <filesystem>
#include <string>

// The accessibility bus as the engine will find it. WebKitGTK's sandbox hands the bus to its web
// processes through a proxy that runs in a sandbox of its own, with the folder of the bus's
// socket bound into it; when that folder is gone (a bus left behind on the display by a session
// with another home folder, whose files were deleted), the sandbox cannot be built and the engine
// aborts the whole program before its first page.
namespace pembrel::shell::gtk {

// The accessibility bus the engine would use: AT_SPI_BUS_ADDRESS, or the address the session
// bus's accessibility service gives; empty when there is none.
std::string accessibilityBusAddress();

// Whether something accepts a connection at a D-Bus address; `why` says why not.
bool busAnswers(const std::string& address, std::string& why);

// An address in the private folder `folder` where no bus will ever listen: the engine builds its
// proxy around it, and pages run without accessibility.
std::string silentBusAddress(const std::filesystem::path& folder);

// Before the engine starts: when the accessibility bus does not answer, points GTK and the engine
// at the silent address instead (the sandbox stays) and answers the line to log; empty when the
// bus answers or there is none.
std::string avoidDeadAccessibilityBus(const std::filesystem::path& privateFolder);

}  // namespace pembrel::shell::gtk
