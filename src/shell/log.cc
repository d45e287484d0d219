/*
 * Prints a prefixed warning to standard error; the precision covers views without a terminator.
 */
#include "shell/log.h"

#include <cstdio>

namespace pembrel::shell {

void logWarning(std::string_view message) {
  std::fprintf(stderr, "pembrel: warning: %.*s\n", static_cast<int>(message.size()),
               message.data());
}

}  // namespace pembrel::shell
