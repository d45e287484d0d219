#include "base/version.h"

namespace pembrel {

// Weak, so that a program linked with its own definition reports that version instead.
[[gnu::weak]] std::string_view programVersion() {
  return PEMBREL_VERSION;
}

}  // namespace pembrel
