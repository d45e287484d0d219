#pragma once

#include <string>

#include "base/error.h"

namespace pembrel::app {

// Most commands answer no text: only whether they worked.
inline Result<std::string> noAnswer(const Status& status = {}) {
  if (!status) {
    return status.error();
  }
  return std::string();
}

}  // namespace pembrel::app
