#pragma once

#include <string>

#include "base/error.h"

namespace pembrel::app {

// Hands a file to the desktop: opens it with its program, or, with `select`, shows it selected in
// the file manager. Does not wait for either.
Status openWithDesktop(const std::string& path, bool select);

}  // namespace pembrel::app
