#pragma once

// The control surface of the fake WebView2 runtime that the Windows tests build: the tests load
// the same library the loader loads and drive it through these exports.

#include <windows.h>

extern "C" {

// Every call the fake received, one line each, since the last reset.
__declspec(dllexport) const char* FakeRuntimeLog();
// Forgets the log and the scripted behaviour.
__declspec(dllexport) void FakeRuntimeReset();
// Scripts a behaviour: "environment-result" (an HRESULT in hexadecimal that the environment
// completion reports), "entry-result" (what the entry point returns), "no-environment10"
// ("1": the environment lacks ICoreWebView2Environment10), "controller-never" ("1": the
// controller completion never comes).
__declspec(dllexport) void FakeRuntimeScript(const char* key, const char* value);
// How many of the fake's COM objects are alive.
__declspec(dllexport) int FakeRuntimeLiveObjects();
// Fires an event at the current view: "web-message" (argument: the JSON), "new-window" (the
// address), "permission" (the kind, a number), "key" ("kind,virtual key,was down"),
// "process-failed"; and the host events of host_events.h ("download", "download-progress",
// "download-completed").
__declspec(dllexport) void FakeRuntimeFire(const char* event, const wchar_t* argument);
// The same at the view whose controller was made in `parent`; "resource-request" (argument:
// "METHOD URI") answers the response the handlers put, in FakeRuntimeLastAnswer.
__declspec(dllexport) void FakeRuntimeFireAt(HWND parent, const char* event,
                                             const wchar_t* argument);
// What the last event's handlers answered: the permission state, SavesInProfile, Handled.
__declspec(dllexport) const char* FakeRuntimeLastAnswer();
}
