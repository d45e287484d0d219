#pragma once

#include <string_view>

namespace pembrel::app {

// One line on the process log (standard error), for problems the user also sees in the window
// or that end the program.
void logError(std::string_view message);

}  // namespace pembrel::app
