#include "shell/win/desktop_folders.h"

// clang-format off
#include <windows.h>  // first: the shell headers build on its types
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <string>

#include "base/wide_text.h"
#include "browser/webview2/edge/hresult.h"

namespace pembrel::shell::win {

namespace fs = std::filesystem;

namespace {

// Longer than any path Windows accepts (32767 units), so a program path always fits.
constexpr DWORD kLongestPath = 32768;

struct TaskMemoryFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

Result<fs::path> runningExecutable() {
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::wstring name(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), size);
    if (length == 0) {
      return Error("Pembrel could not find its own program file: " +
                   systemMessage(::GetLastError()));
    }
    // A name that filled the buffer may have been cut short.
    if (length < size || size >= kLongestPath) {
      name.resize(length);
      return fs::path(name);
    }
  }
}

Result<fs::path> appDataFolder() {
  const wchar_t* folder = ::_wgetenv(L"AppData");
  if (folder == nullptr || *folder == L'\0' || !fs::path(folder).is_absolute()) {
    return Error("Pembrel could not find the user's configuration folder");
  }
  return fs::path(folder);
}

Result<fs::path> desktopFolder() {
  wchar_t* found = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &found);
  const std::unique_ptr<wchar_t, TaskMemoryFree> folder(found);
  if (FAILED(result) || !folder) {
    return Error("Pembrel could not find the desktop folder (HRESULT 0x" +
                 webview2::hex08(static_cast<std::uint32_t>(result)) + ")");
  }
  return fs::path(folder.get());
}

}  // namespace pembrel::shell::win
