/*
 * Formats HRESULT codes as fixed-width text and wraps that text in errors.
 */
#include "browser/webview2/edge/hresult.h"

#include <cstdio>

namespace pembrel::webview2 {

std::string hex08(std::uint32_t code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(code));
  return text;
}

// The unsigned cast keeps the bit pattern: -2147467259 prints as 80004005.
Error hresultError(std::int32_t code) {
  return Error("WebView2 HRESULT 0x" + hex08(static_cast<std::uint32_t>(code)));
}

}  // namespace pembrel::webview2
