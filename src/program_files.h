#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

// The front end's files and the logo, carried inside the program (every platform's entry).
namespace pembrel {

// The front end's files, answered from the table built into the program.
std::optional<shell::AssetResponse> frontEndFile(const shell::AssetRequest& request);

// The logo as PNG bytes; empty when the program was built without it.
std::string programLogo();

}  // namespace pembrel
