#pragma once

// The fake runtime's side of a front end served from inside the program: resource requests
// that the program answers with responses made by the environment.

#include <objidl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace fake_front_end {

// ICoreWebView2Environment slot 4, CreateWebResourceResponse: a response that keeps the
// status, reason, headers and the whole body read from `content`.
HRESULT STDMETHODCALLTYPE createResponse(void* environment, IStream* content, int status,
                                         const wchar_t* reason, const wchar_t* headers,
                                         void** response);

// Asks every WebResourceRequested handler in `handlers` for "METHOD URI" (`request`), and
// describes the response the last one put: "status=200 reason=OK headers=A: b|C: d body=...",
// or "no response".
std::string fireRequest(const std::vector<void*>& handlers, void* sender,
                        const std::wstring& request);

// How many of these objects are alive.
int liveObjects();

}  // namespace fake_front_end
