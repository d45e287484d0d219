/*
 * Accepts icon sizes from 1 up to kMaxFaviconBytes - 1 bytes.
 */
#include "browser/favicon_rules.h"

namespace pembrel::browser {

bool faviconSizeAccepted(std::size_t size) {
  return size > 0 && size < kMaxFaviconBytes;
}

}  // namespace pembrel::browser
