#pragma once

#include "base/error.h"

// The fixed failures of the engine's extension operations, shared values so that the controller
// recognises them by identity (error.is(extensionNotLoadedError())) rather than by text.
namespace pembrel::browser {

// The extension to remove or switch is not among the profile's extensions.
const Error& extensionNotLoadedError();

// The engine cannot load Chrome extensions at all (WebKitGTK).
const Error& extensionsUnsupportedError();

}  // namespace pembrel::browser
