#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "update/updater.h"

namespace pembrel::update {

// The update service a program uses. Each program defines it: a release build answers
// builtInService(); a build made to test updating answers one of its own.
Service programService(const std::filesystem::path& executable);

// Starts `executable` again with `arguments` (without the program path) and does not wait for
// it. Used after the application has shut down, so the new process finds the instance free.
Status startNewInstance(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments);

}  // namespace pembrel::update
