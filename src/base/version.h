#pragma once

#include <string_view>

namespace pembrel {

// The program's version, as the front end and the update check see it: the project's version,
// unless the program is linked with a definition of its own (a build made to test updating).
std::string_view programVersion();

}  // namespace pembrel
