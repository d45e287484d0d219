#pragma once

#include <string_view>

namespace pembrel::shell {

// One line on standard error for what the shell refuses or cannot do; the shell logs nothing
// below warnings.
void logWarning(std::string_view message);

}  // namespace pembrel::shell
