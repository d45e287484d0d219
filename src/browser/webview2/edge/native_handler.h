#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "browser/webview2/edge/com_call.h"

namespace pembrel::webview2 {

// What a handler's Invoke receives: for completions the result code and the result (object or
// text), for events the sender and the event arguments.
using NativeCallback = std::function<void(Word first, void* second)>;

// An in-process COM object with the four-entry table of every WebView2 handler interface
// (QueryInterface, AddRef, Release, Invoke), answering for one interface identifier. It lives
// from NewNativeHandler until its count returns to 0; the engine's references count too. The
// table pointer is the first member: the object's address is its interface pointer.
struct NativeHandler {
  const void* const* vtable;
  std::atomic<std::int32_t> refs;
  NativeCallback callback;
  ::GUID iid;
};

// A handler with one reference, entered in the registry of live handlers. Null when `iid` is
// not an interface identifier, so that no engine call is made with a missing identifier.
NativeHandler* NewNativeHandler(std::string_view iid, NativeCallback callback);

// Gives up one reference and returns the new count; at 0 the handler leaves the registry and
// is freed.
std::int32_t Release(NativeHandler* handler);

// How many handlers are alive (for tests and diagnostics).
std::size_t liveNativeHandlers();

}  // namespace pembrel::webview2
