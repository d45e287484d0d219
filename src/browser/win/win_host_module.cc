#include "browser/win/win_host_module.h"

#include <windows.h>

#include "base/files.h"
#include "base/try.h"
#include "base/wide_text.h"
#include "browser/webview2/loader/loader.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

// Child, clipping its siblings and children; shown once the content has a size.
constexpr DWORD kContainerStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

}  // namespace

Result<std::unique_ptr<Host>> WinHostModule::New(NativeWindow parent,
                                                 const std::filesystem::path& dataDir,
                                                 EventCallback callback) {
  const auto window = static_cast<HWND>(parent);
  if (window == nullptr) {
    return Error("browser parent window is not ready");
  }
  const DWORD owner = ::GetWindowThreadProcessId(window, nullptr);
  if (owner == 0) {
    return Error("browser parent window is invalid");
  }
  if (owner != ::GetCurrentThreadId()) {
    return Error("browser.New must run on the parent window's UI thread");
  }
  if (!dataDir.is_absolute()) {
    return Error("browser data directory must be absolute");
  }
  PEMBREL_TRY(makePrivateFolder(dataDir));
  const HWND container = ::CreateWindowExW(0, L"STATIC", nullptr, kContainerStyle, 0, 0, 1, 1,
                                           window, nullptr, nullptr, nullptr);
  if (container == nullptr) {
    return Error::wrap("create browser child window: %w", Error(systemMessage(::GetLastError())));
  }
  return std::unique_ptr<Host>(
      std::make_unique<WinHost>(window, container, dataDir, std::move(callback)));
}

EngineInfo WinHostModule::Engine() const {
  EngineInfo info;
  Result<std::string> version = webview2::GetAvailableCoreWebView2BrowserVersionString("");
  info.Name = "WebView2";
  info.Engine = info.Name + " " + (version ? version.value() : std::string("(not installed)"));
  info.System = "Windows";
  // WebView2 asks the user itself for what the defaults leave open.
  info.Prompter = "WebView2";
  // Windows' privacy settings must allow camera and microphone as well, and Windows' own
  // settings choose the default browser.
  info.SystemGrantsDevices = true;
  info.DefaultBrowserInSettings = true;
  return info;
}

}  // namespace pembrel::browser::win
