#pragma once

// Engine events of the browser's page tabs that the fake runtime delivers beyond the view's own:
// a download starting in the current view, and the progress and end of the last download.

#include <windows.h>

#include <string>

namespace fake_runtime {

using Record = void (*)(const std::string& line);

// The "add_" slots of ICoreWebView2 and ICoreWebView2_4 that the browser's tabs register and
// only these events use.
inline constexpr int kSourceChangedSlot = 11;
inline constexpr int kHistoryChangedSlot = 13;
inline constexpr int kTitleChangedSlot = 46;
inline constexpr int kWindowCloseRequestedSlot = 59;
inline constexpr int kDownloadStartingSlot = 75;
inline constexpr const char* kWebView4 = "{20D02D59-6DF2-42DC-BD06-F98A694B1302}";

// The arguments of a host event at the current view and, in `slot`, the "add_" slot whose
// handlers get them; null when `name` is no such event. "download" takes "address|proposed
// path|total bytes" and starts a download whose calls are written to `record`.
void* hostEventArgs(const std::string& name, const std::wstring& argument, int* slot,
                    Record record);

// Events of the last download: "download-progress" (argument: the bytes received) and
// "download-completed". False for any other name.
bool fireDownloadEvent(const std::string& name, const std::wstring& argument);

}  // namespace fake_runtime
