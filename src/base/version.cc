/*
 * Hands out PEMBREL_VERSION as a non-owning view, without copying the text.
 */
#include "base/version.h"

namespace pembrel {

std::string_view programVersion() {
  return PEMBREL_VERSION;
}

}  // namespace pembrel
