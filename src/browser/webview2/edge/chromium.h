#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "browser/webview2/edge/com_ref.h"
#include "browser/webview2/edge/interfaces.h"
#include "browser/webview2/edge/raw_com.h"

namespace pembrel::webview2 {

class Chromium;

// A handler object of the view wrapper: the four-entry table of a WebView2 handler interface,
// routing Invoke to one of the wrapper's entry points. It belongs to the wrapper and lives as
// long as it, so AddRef and Release count nothing.
struct ViewHandler {
  const void* const* vtbl;
  Chromium* owner;
  HRESULT (*entry)(Chromium&, Word first, void* second);
  std::optional<::GUID> iid;  // the handler interface's identifier where it is known
};

// Permission kinds and states are WebView2's numbers.
inline constexpr std::int32_t kPermissionMicrophone = 1;
inline constexpr std::int32_t kPermissionCamera = 2;
inline constexpr std::int32_t kPermissionGeolocation = 3;
inline constexpr std::int32_t kPermissionStateDefault = 0;
inline constexpr std::int32_t kPermissionStateAllow = 1;
inline constexpr std::int32_t kPermissionStateDeny = 2;

// One WebView2 view: one environment, one windowed controller and the web view it hosts.
class Chromium {
 public:
  using ErrorCallback = std::function<void(const Error&)>;
  using ScriptCallback = std::function<void(const std::string& result, std::optional<Error>)>;

  // Builds the handler objects; makes no engine call.
  static std::unique_ptr<Chromium> NewChromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;
  ~Chromium();

  // What the engine host sets before embedding.
  bool InPrivate = false;
  std::string PrivateProfileName;
  ICoreWebView2Environment* SharedEnvironment = nullptr;  // not owned
  std::string DataPath;
  std::string BrowserPath;
  std::vector<std::string> AdditionalBrowserArgs;
  bool AreBrowserExtensionsEnabled = false;
  std::map<std::int32_t, std::int32_t> permissions;
  std::optional<std::int32_t> globalPermission;
  std::function<void(ICoreWebView2* sender)> NavigationStartingCallback;
  std::function<void(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs*)>
      NavigationCompletedCallback;
  std::function<void(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs*)>
      ProcessFailedCallback;
  std::function<bool(std::uint32_t virtualKey)> AcceleratorKeyCallback;

  // Replaces the error callback; an empty function keeps the current one.
  void SetErrorCallback(ErrorCallback callback);

  // Creates the view inside `parent` and waits, dispatching this thread's messages, until it is
  // ready or has failed. Succeeds exactly when the view is ready.
  Status EmbedWithError(HWND parent);
  // The time EmbedWithError waits for the view (60 seconds; tests shorten it).
  std::chrono::milliseconds embedTimeout{std::chrono::seconds(60)};

  // Registers a script for every new document; a failure is only logged.
  void Init(const std::string& script);
  Status Execute(const std::string& script, ScriptCallback callback);
  Status CallDevToolsForSession(const std::string& sessionId, const std::string& method,
                                const std::string& parameters, ScriptCallback callback);
  Status CallDevTools(const std::string& method, const std::string& parameters,
                      ScriptCallback callback) {
    return CallDevToolsForSession("", method, parameters, std::move(callback));
  }
  Status Reparent(HWND parent);
  Status NotifyParentWindowPositionChanged();
  void Focus();
  // The view's ICoreWebView2, borrowed.
  RawCOM WebView() const { return RawCOM(webview_.get()); }
  ICoreWebView2Controller* Controller() const { return controller_.get(); }
  // The engine environment the view was made in, borrowed; pop-ups share it with their opener.
  ICoreWebView2Environment* Environment() const { return environment_.get(); }
  bool Inited() const { return inited_.load() == 1; }
  HWND Parent() const { return hwnd_; }
  const std::string& RuntimeVersion() const { return webview2RuntimeVersion_; }
  // Releases the view; late engine callbacks then do nothing.
  void Close();

  // Entry points of the handler objects; each answers S_OK whatever happens inside.
  HRESULT EnvironmentCompleted(HRESULT code, ICoreWebView2Environment* environment);
  HRESULT CreateCoreWebView2ControllerCompleted(HRESULT code, ICoreWebView2Controller* controller);
  HRESULT NavigationStarting(ICoreWebView2* sender, void* args);
  HRESULT NavigationCompleted(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs*);
  HRESULT ProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT PermissionRequested(ICoreWebView2* sender,
                              ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT AcceleratorKeyPressed(ICoreWebView2Controller* sender,
                                ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  HRESULT WebResourceRequested(ICoreWebView2* sender, void* args);
  HRESULT MessageReceived(ICoreWebView2* sender, void* args);
  HRESULT ContainsFullScreenElementChanged(ICoreWebView2* sender, void* args);

 private:
  Chromium();

  void recordError(Error error);
  void reportError(const Error& error) const;
  bool pumpUntilInited(std::chrono::milliseconds timeout);
  Status createPrivateController(ICoreWebView2Environment* environment);
  Status initialiseController(ICoreWebView2Controller* controller);
  void releaseEverything();

  HWND hwnd_ = nullptr;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webview_;
  std::atomic<std::int64_t> inited_{0};
  std::optional<Error> initErr_;
  ViewHandler controllerCompleted_;
  ViewHandler webMessageReceived_;
  ViewHandler containsFullScreenElementChanged_;
  ViewHandler permissionRequested_;
  ViewHandler webResourceRequested_;
  ViewHandler acceleratorKeyPressed_;
  ViewHandler navigationStarting_;
  ViewHandler navigationCompleted_;
  ViewHandler processFailed_;
  ComRef<ICoreWebView2Environment> environment_;
  std::string webview2RuntimeVersion_;
  ErrorCallback globalErrorCallback_;
  bool shuttingDown_ = false;
  // Lets the loader's completion reach this view only while it exists.
  std::shared_ptr<Chromium*> alive_;
};

// Writes "[WebView2 Error] <text>" and the caller's frames to the standard log.
void globalErrorHandler(const Error& error);

// Prepares the user-interface thread: a single-threaded COM apartment.
void initializeUiThread();

}  // namespace pembrel::webview2
