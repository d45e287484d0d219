#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "browser/webview2/combridge/combridge.h"

namespace pembrel::webview2 {

// What a completion handler made with the bridge receives: the result code and the result (an
// object or a UTF-16 text, by interface).
using CompletionCallback = std::function<HRESULT(HRESULT code, void* result)>;

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke in slot 3.
std::unique_ptr<combridge::ComObject> newEnvironmentCompletedHandler(CompletionCallback callback);

// ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, Invoke in slot 3.
std::unique_ptr<combridge::ComObject> newDevToolsCompletedHandler(CompletionCallback callback);

// Registers both handler interfaces once per process.
void registerCompletionHandlerInterfaces();

}  // namespace pembrel::webview2
