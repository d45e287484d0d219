/*
 * Turns the HRESULT of a typed call into a Status, zero being success.
 */
#include "browser/webview2/edge/interfaces.h"

#include "base/wide_text.h"

namespace pembrel::webview2 {

Status typedResult(HRESULT code) {
  if (code != 0) {
    return Error(systemMessage(static_cast<unsigned long>(code)));
  }
  return {};
}

}  // namespace pembrel::webview2
