#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "browser/webview2/edge/interfaces.h"
#include "browser/webview2/loader/environment_options.h"

namespace pembrel::webview2 {

// Receives the result of an environment creation: the result code and the environment, or
// null. The environment is only borrowed: a handler that keeps it takes its own reference.
using EnvironmentCompletedHandler = std::function<void(HRESULT, ICoreWebView2Environment*)>;

// Clears the runtime's own environment variables, so nothing set from outside can change the
// runtime, channel, data folder or browser arguments. Done before every creation.
void preventEnvAndRegistryOverrides();

// Starts creating an environment with the options applied in order. The handler is called later
// on this thread, through its message queue; after a failure here it is never called.
Status CreateCoreWebView2EnvironmentWithOptions(EnvironmentCompletedHandler handler,
                                                const std::vector<EnvironmentOption>& options);

// The runtime version: of the fixed-version runtime in `folder`, or of the installed runtime
// when `folder` is empty. Empty text and no error means no runtime.
Result<std::string> GetAvailableCoreWebView2BrowserVersionString(const std::string& folder);

}  // namespace pembrel::webview2
