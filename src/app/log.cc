/*
 * Joins prefix, message and newline first, so each message is one fputs call.
 */
#include "app/log.h"

#include <cstdio>
#include <string>

namespace pembrel::app {

void logError(std::string_view message) {
  const std::string line = "pembrel: " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace pembrel::app
