/*
 * Each function returns a reference to one static object, built on the first call, so every caller
 * sees the same error.
 */
#include "browser/extension_errors.h"

namespace pembrel::browser {

const Error& extensionNotLoadedError() {
  static const Error error("The extension is not loaded");
  return error;
}

const Error& extensionsUnsupportedError() {
  static const Error error("Chrome extensions are not supported by this engine");
  return error;
}

}  // namespace pembrel::browser
