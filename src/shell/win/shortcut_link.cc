/*
 * Writes a shortcut file in three stages: create the shell's link object, set its properties, then
 * ask the same object for its persistence interface and save. A failure in any stage returns
 * before the next one begins, so a link with a rejected property is never saved.
 */
#include "shell/win/shortcut_link.h"

// clang-format off
#include <windows.h>  // first: the shell headers build on its types
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "browser/webview2/edge/com_ref.h"
#include "browser/webview2/edge/hresult.h"

namespace pembrel::shell::win {

namespace {

using webview2::ComRef;

Error hresultError(HRESULT result) {
  return Error("HRESULT 0x" + webview2::hex08(static_cast<std::uint32_t>(result)));
}

// Keeps a failure for the joined error and ignores success codes, including those other than S_OK.
void collect(std::vector<Error>& errors, HRESULT result) {
  if (FAILED(result)) {
    errors.push_back(hresultError(result));
  }
}

}  // namespace

Status saveShortcut(const std::filesystem::path& file, const ShellLink& link) {
  ComRef<IShellLinkW> shellLink;
  const HRESULT created =
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                         reinterpret_cast<void**>(shellLink.put()));
  if (FAILED(created) || !shellLink) {
    return hresultError(created);
  }
  // Every property is set even after one failed, so the error names all that went wrong.
  std::vector<Error> errors;
  collect(errors, shellLink->SetPath(link.target.c_str()));
  collect(errors, shellLink->SetWorkingDirectory(link.target.parent_path().c_str()));
  // Without this call the shortcut shows the target's own icon; index 0 is the first image in the
  // icon file.
  if (!link.icon.empty()) {
    collect(errors, shellLink->SetIconLocation(link.icon.c_str(), 0));
  }
  if (std::optional<Error> failed = joinErrors(errors)) {
    return *failed;
  }
  ComRef<IPersistFile> persist;
  if (const HRESULT queried =
          shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.put()));
      FAILED(queried) || !persist) {
    return hresultError(queried);
  }
  // The file may already exist: placeShortcut reserves the name with an empty file, which this
  // save fills.
  if (const HRESULT saved = persist->Save(file.c_str(), TRUE); FAILED(saved)) {
    return hresultError(saved);
  }
  return {};
}

}  // namespace pembrel::shell::win
