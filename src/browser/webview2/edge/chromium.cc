/*
 * Hosts a WebView2 view in a window and connects its events to C++ callbacks. EmbedWithError
 * starts the environment, whose completion asks for a controller, whose completion in turn stores
 * the view, registers the event handlers and sets inited_. Meanwhile EmbedWithError pumps the
 * thread's messages until that flag, an error or the deadline ends the wait. Failures inside
 * completions travel through initErr_, because the native caller is answered with S_OK. Native
 * calls arrive at handlers held inside the Chromium object, which share one function table and
 * forward to member functions. shuttingDown_ is set before teardown so that late completions do no
 * further setup.
 */
#include "browser/webview2/edge/chromium.h"

#include <objbase.h>

#include <cstdio>
#include <filesystem>

#include "base/strings.h"
#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "browser/webview2/combridge/completion_handlers.h"
#include "browser/webview2/edge/guid.h"
#include "browser/webview2/edge/hresult.h"
#include "browser/webview2/edge/windows_guid.h"
#include "browser/webview2/loader/loader.h"

namespace pembrel::webview2 {

namespace fs = std::filesystem;

namespace {

// Identifiers of interfaces that are asked for or answered to at run time, kept as text and parsed
// where they are used.
constexpr const char* kEnvironment10 = "{EE0EB9DF-6F12-46CE-B53F-3F47B9C928E0}";
constexpr const char* kPermissionArgs3 = "{E61670BC-3DCE-4177-86D2-C629AE3CB6AC}";
constexpr const char* kExecuteScriptHandler = "{49511172-CC67-4BCA-9923-137112F4C4CC}";
constexpr const char* kNavigationStartingHandler = "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}";

// Answers for IUnknown and, if the handler was made with an identifier, for that one; a handler
// without one answers for IUnknown alone. The out pointer is cleared before any refusal, as COM
// callers expect. No reference is added on success because these handlers are not counted.
HRESULT STDMETHODCALLTYPE handlerQueryInterface(ViewHandler* self, const ::GUID* requested,
                                                void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  if (requested == nullptr) {
    return E_NOINTERFACE;
  }
  const bool isUnknown = IsEqualGUID(*requested, toWindowsGuid(kIUnknownGUID));
  const bool isOwn = self->iid && IsEqualGUID(*requested, *self->iid);
  if (!isUnknown && !isOwn) {
    return E_NOINTERFACE;
  }
  *out = self;
  return S_OK;
}

// The handler is a member of its Chromium and lives exactly as long as it does, so counting would
// have no effect. The constant 1 tells callers that the object is still there, and handlerRelease
// matches it.
ULONG STDMETHODCALLTYPE handlerAddRef(ViewHandler*) {
  return 1;
}

ULONG STDMETHODCALLTYPE handlerRelease(ViewHandler*) {
  return 1;
}

// The first argument depends on the interface: a completion handler gets a result code there, an
// event handler gets the sender's pointer. It is carried as a plain Word, and the entry given to
// makeHandler casts it to the right type.
HRESULT STDMETHODCALLTYPE handlerInvoke(ViewHandler* self, Word first, void* second) {
  return self->entry(*self->owner, first, second);
}

// The order is the COM slot order: QueryInterface, AddRef and Release in 0 to 2, Invoke in 3.
// Native code calls by position, so reordering these would send calls to the wrong function.
const void* const kHandlerTable[] = {
    reinterpret_cast<const void*>(&handlerQueryInterface),
    reinterpret_cast<const void*>(&handlerAddRef),
    reinterpret_cast<const void*>(&handlerRelease),
    reinterpret_cast<const void*>(&handlerInvoke),
};

// Text that does not parse gives an empty result, which makeHandler stores as if no identifier had
// been given.
std::optional<::GUID> windowsGuid(const char* text) {
  const std::optional<GUID> parsed = NewGUID(text);
  if (!parsed) {
    return std::nullopt;
  }
  return toWindowsGuid(*parsed);
}

// Entry is a template argument, so the inner lambda captures nothing and each instantiation has a
// function of its own for the handler to store. The table pointer comes first because native code
// reads the function table from the start of the object.
template <auto Entry>
ViewHandler makeHandler(Chromium* owner, const char* iid = nullptr) {
  return ViewHandler{kHandlerTable, owner,
                     [](Chromium& chromium, Word first, void* second) -> HRESULT {
                       return Entry(chromium, first, second);
                     },
                     iid != nullptr ? windowsGuid(iid) : std::nullopt};
}

template <typename T>
T* as(void* pointer) {
  return static_cast<T*>(pointer);
}

// The separator goes before each part but the first: "--a" and "--b" joined with a space give "--a
// --b", and an empty list gives an empty text.
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += (i == 0 ? "" : separator) + parts[i];
  }
  return joined;
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// "1m0s": the time-out written in minutes and seconds.
std::string minutesAndSeconds(std::chrono::milliseconds timeout) {
  // Fractions of a second are cut off, so 90,500 ms becomes 90 s and is written "1m30s", while
  // 45,000 ms stays below the minute and is written "45s".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  if (seconds >= 60) {
    return std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s";
  }
  return std::to_string(seconds) + "s";
}

}  // namespace

std::unique_ptr<Chromium> Chromium::NewChromium() {
  return std::unique_ptr<Chromium>(new Chromium());
}

// Each handler stores this pointer and its own address is later given to the engine, so the object
// must stay at one address for its whole life. NewChromium therefore creates it on the heap.
// alive_ holds the same pointer for callbacks that may outlast the object.
Chromium::Chromium()
    : controllerCompleted_(makeHandler<[](Chromium& c, Word code, void* controller) {
        // Narrowing to HRESULT restores the sign: a Word holding 0x80004005 becomes a negative
        // code, which the completion tests with code < 0.
        return c.CreateCoreWebView2ControllerCompleted(static_cast<HRESULT>(code),
                                                       as<ICoreWebView2Controller>(controller));
      }>(this)),
      webMessageReceived_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.MessageReceived(reinterpret_cast<ICoreWebView2*>(sender), args);
      }>(this)),
      containsFullScreenElementChanged_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.ContainsFullScreenElementChanged(reinterpret_cast<ICoreWebView2*>(sender), args);
      }>(this)),
      permissionRequested_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.PermissionRequested(reinterpret_cast<ICoreWebView2*>(sender),
                                     as<ICoreWebView2PermissionRequestedEventArgs>(args));
      }>(this)),
      webResourceRequested_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.WebResourceRequested(reinterpret_cast<ICoreWebView2*>(sender), args);
      }>(this)),
      acceleratorKeyPressed_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.AcceleratorKeyPressed(reinterpret_cast<ICoreWebView2Controller*>(sender),
                                       as<ICoreWebView2AcceleratorKeyPressedEventArgs>(args));
      }>(this)),
      navigationStarting_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.NavigationStarting(reinterpret_cast<ICoreWebView2*>(sender), args);
      }>(this, kNavigationStartingHandler)),
      navigationCompleted_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.NavigationCompleted(reinterpret_cast<ICoreWebView2*>(sender),
                                     as<ICoreWebView2NavigationCompletedEventArgs>(args));
      }>(this)),
      processFailed_(makeHandler<[](Chromium& c, Word sender, void* args) {
        return c.ProcessFailed(reinterpret_cast<ICoreWebView2*>(sender),
                               as<ICoreWebView2ProcessFailedEventArgs>(args));
      }>(this)),
      globalErrorCallback_(globalErrorHandler),
      alive_(std::make_shared<Chromium*>(this)) {}

Chromium::~Chromium() {
  Close();
}

// An empty callback is ignored, so the default globalErrorHandler stays in place instead of errors
// going nowhere.
void Chromium::SetErrorCallback(ErrorCallback callback) {
  if (callback) {
    globalErrorCallback_ = std::move(callback);
  }
}

// The first error is kept and later ones are dropped, since they are often only consequences of
// it. Setting it also ends the wait in pumpUntilInited.
void Chromium::recordError(Error error) {
  if (!initErr_) {
    initErr_ = std::move(error);
  }
}

void Chromium::reportError(const Error& error) const {
  if (globalErrorCallback_) {
    globalErrorCallback_(error);
  }
}

// Blocks the calling thread until the view is ready or has failed, while still dispatching its
// window messages. The steps run in a lambda so that every early return passes through the single
// cleanup at the end. Callers should expect their own window procedures to run during this call.
Status Chromium::EmbedWithError(HWND parent) {
  hwnd_ = parent;
  Status result = [&]() -> Status {
    std::string dataFolder = DataPath;
    if (dataFolder.empty()) {
      wchar_t module[260];
      const DWORD length = ::GetModuleFileNameW(nullptr, module, 260);
      if (length == 0) {
        return Error(systemMessage(::GetLastError()));
      }
      // Without a DataPath the folder is named after the running module: AppData at D:\data and a
      // program C:\bin\app.exe give D:\data\app.exe. If AppData is not set, the path is just the
      // file name and therefore relative.
      const wchar_t* appData = ::_wgetenv(L"AppData");
      dataFolder = utf8Of(fs::path(appData != nullptr ? appData : L"") /
                          fs::path(std::wstring(module, length)).filename());
    }
    if (!BrowserPath.empty()) {
      std::error_code code;
      Result<std::wstring> wide = toWide(BrowserPath);
      if (!wide) {
        return Error::wrap("invalid browser path " + quote(BrowserPath) + ": %w", wide.error());
      }
      const fs::file_status examined = fs::status(fs::path(wide.value()), code);
      if (code || examined.type() == fs::file_type::not_found) {
        return Error::wrap("invalid browser path " + quote(BrowserPath) + ": %w",
                           Error(systemMessage(static_cast<unsigned long>(code.value()))));
      }
    }
    Result<std::string> version = GetAvailableCoreWebView2BrowserVersionString(BrowserPath);
    if (!version) {
      return Error::wrap("error getting Webview2 runtime version: %w", version.error());
    }
    webview2RuntimeVersion_ = version.value();

    // A shared environment skips creation and enters the completion directly. The controller is
    // still requested through its completion handler, so the wait below is needed on both paths.
    if (SharedEnvironment != nullptr) {
      EnvironmentCompleted(S_OK, SharedEnvironment);
    } else {
      // The callback can run after this Chromium is gone, for example after a time-out. It holds
      // only a weak pointer, and once alive_ has been destroyed lock() gives null and the result
      // is dropped.
      std::weak_ptr<Chromium*> alive = alive_;
      Status created = CreateCoreWebView2EnvironmentWithOptions(
          [alive](HRESULT code, ICoreWebView2Environment* environment) {
            if (const std::shared_ptr<Chromium*> self = alive.lock()) {
              (*self)->EnvironmentCompleted(code, environment);
            }
          },
          {WithBrowserExecutableFolder(BrowserPath), WithUserDataFolder(dataFolder),
           WithAdditionalBrowserArguments(join(AdditionalBrowserArgs, " ")),
           WithBrowserExtensionsEnabled(AreBrowserExtensionsEnabled)});
      if (!created) {
        return Error::wrap("error calling Webview2Loader: %w", created.error());
      }
    }
    if (pumpUntilInited(embedTimeout)) {
      return {};
    }
    // A recorded error says more than the time-out text, so it is returned first.
    if (initErr_) {
      return *initErr_;
    }
    return Error("WebView2 controller did not complete initialisation within " +
                 minutesAndSeconds(embedTimeout));
  }();
  // The flag is set before anything is released, so a controller that arrives after the failure is
  // closed by its completion instead of being set up for a caller that has already been told of
  // the error.
  if (!result) {
    shuttingDown_ = true;
    releaseEverything();
  }
  return result;
}

// Runs the message loop until inited_ is 1. It returns false on a recorded error, a shutdown, the
// deadline or WM_QUIT, and the caller tells an error from the rest by looking at initErr_. The
// ready flag is tested before the remaining time, so a view that became ready just at the deadline
// still counts.
bool Chromium::pumpUntilInited(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!initErr_ && !shuttingDown_) {
    if (inited_.load() == 1) {
      return true;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      break;
    }
    // With no handles to wait for, this sleeps until a message arrives or the time is up.
    // MWMO_INPUTAVAILABLE makes it return also for input that was already seen but left in the
    // queue, which would otherwise not wake it.
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(
        0, nullptr, static_cast<DWORD>(remaining.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_TIMEOUT) {
      continue;
    }
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The thread's own loop must still see it.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return false;
}

// Second stage of the start. Failures are recorded rather than returned, because the waiting
// EmbedWithError reads initErr_ and not this HRESULT. After a shutdown or an earlier error the
// environment is ignored.
HRESULT Chromium::EnvironmentCompleted(HRESULT code, ICoreWebView2Environment* environment) {
  if (shuttingDown_ || initErr_) {
    return S_OK;
  }
  if (code < 0 || environment == nullptr) {
    recordError(Error("failed to create WebView2 environment: HRESULT 0x" +
                      hex08(static_cast<std::uint32_t>(code))));
    return S_OK;
  }
  logLine("[WebView2] Environment created successfully");
  environment_ = ComRef<ICoreWebView2Environment>::share(environment);
  // A named profile needs controller options even when it is not private, so either setting leads
  // to createPrivateController. Both routes end in the same controllerCompleted_ handler.
  Status status = (InPrivate || !PrivateProfileName.empty())
                      ? createPrivateController(environment)
                      : environment->CreateCoreWebView2Controller(hwnd_, &controllerCompleted_);
  if (!status) {
    recordError(status.error());
  }
  return S_OK;
}

// Creates the controller through an options object, which only the newer environment interface
// offers; a runtime without it gives an error instead of silently opening an ordinary profile. The
// nested lambdas let each early return reach the Release calls, which are made by hand here,
// options first and then the environment.
Status Chromium::createPrivateController(ICoreWebView2Environment* environment) {
  Result<RawCOM> environment10 = RawCOM(environment).Query(kEnvironment10);
  if (!environment10) {
    return Error::wrap("private browsing requires a newer WebView2 Runtime: %w",
                       environment10.error());
  }
  const RawCOM env10 = environment10.value();
  Status status = [&]() -> Status {
    Result<RawCOM> options = env10.Object(20);
    if (!options) {
      return options.error();
    }
    const RawCOM controllerOptions = options.value();
    Status configured = [&]() -> Status {
      if (!PrivateProfileName.empty()) {
        if (Status named = controllerOptions.SetString(4, PrivateProfileName); !named) {
          return named;
        }
      }
      // The private mode is passed in both cases: a profile named "work" with InPrivate false sets
      // the name and then passes 0, giving a named profile that is not private.
      if (Status privateMode = controllerOptions.Call(6, {Word{InPrivate ? 1u : 0u}});
          !privateMode) {
        return privateMode;
      }
      return env10.Call(
          21, {reinterpret_cast<Word>(hwnd_), reinterpret_cast<Word>(controllerOptions.get()),
               reinterpret_cast<Word>(&controllerCompleted_)});
    }();
    controllerOptions.Release();
    return configured;
  }();
  env10.Release();
  return status;
}

// Last stage of the start, reached from both controller routes. A controller that comes too late
// is closed here, since no member holds it and releaseEverything could not reach it.
HRESULT Chromium::CreateCoreWebView2ControllerCompleted(HRESULT code,
                                                        ICoreWebView2Controller* controller) {
  if (shuttingDown_ || initErr_) {
    if (controller != nullptr) {
      (void)controller->Close();
    }
    return S_OK;
  }
  if (code < 0 || controller == nullptr) {
    recordError(Error("error creating controller with " + hex08(static_cast<std::uint32_t>(code)) +
                      ": " + systemMessage(static_cast<unsigned long>(code))));
    return S_OK;
  }
  if (Status status = initialiseController(controller); !status) {
    recordError(status.error());
  }
  return S_OK;
}

Status Chromium::initialiseController(ICoreWebView2Controller* controller) {
  // Stored before any step that can fail, so that the cleanup in EmbedWithError finds the
  // controller and closes it.
  controller_ = ComRef<ICoreWebView2Controller>::share(controller);
  // Raw pixel bounds are set only where the runtime has this interface; an older one keeps its own
  // mode and the start goes on.
  if (const ComRef<ICoreWebView2Controller3> controller3(controller->GetICoreWebView2Controller3());
      controller3) {
    if (Status mode = controller3->put_BoundsMode(kBoundsModeUseRawPixels); !mode) {
      return mode;
    }
  }
  if (Status status = controller->get_CoreWebView2(webview_.put()); !status) {
    return status;
  }
  // One variable takes every token in turn and is then discarded, so single handlers cannot be
  // removed later; they stay registered until the controller is closed.
  EventRegistrationToken token = 0;
  const std::pair<Status (ICoreWebView2::*)(void*, EventRegistrationToken*), ViewHandler*>
      registrations[] = {
          {&ICoreWebView2::add_WebMessageReceived, &webMessageReceived_},
          {&ICoreWebView2::add_PermissionRequested, &permissionRequested_},
          {&ICoreWebView2::add_WebResourceRequested, &webResourceRequested_},
          {&ICoreWebView2::add_NavigationStarting, &navigationStarting_},
          {&ICoreWebView2::add_NavigationCompleted, &navigationCompleted_},
          {&ICoreWebView2::add_ProcessFailed, &processFailed_},
          {&ICoreWebView2::add_ContainsFullScreenElementChanged,
           &containsFullScreenElementChanged_},
      };
  // The first registration that fails ends the start, as a view lacking some of its events is not
  // treated as ready.
  for (const auto& [add, handler] : registrations) {
    if (Status status = (webview_.get()->*add)(handler, &token); !status) {
      return status;
    }
  }
  if (Status status = controller->add_AcceleratorKeyPressed(&acceleratorKeyPressed_, &token);
      !status) {
    return status;
  }
  // Set last, because pumpUntilInited reports success and Focus starts using the controller as
  // soon as it reads 1.
  inited_.store(1);
  return {};
}

HRESULT Chromium::NavigationStarting(ICoreWebView2* sender, void*) {
  if (!shuttingDown_ && NavigationStartingCallback) {
    NavigationStartingCallback(sender);
  }
  return S_OK;
}

HRESULT Chromium::NavigationCompleted(ICoreWebView2* sender,
                                      ICoreWebView2NavigationCompletedEventArgs* args) {
  if (!shuttingDown_ && NavigationCompletedCallback) {
    NavigationCompletedCallback(sender, args);
  }
  return S_OK;
}

HRESULT Chromium::ProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
  if (!shuttingDown_ && ProcessFailedCallback) {
    ProcessFailedCallback(sender, args);
  }
  return S_OK;
}

// Chooses the answer to a permission request: globalPermission wins over everything, then the
// entry for this kind in permissions, then the default state, which leaves the decision to the
// engine. With a global answer set, an entry for the same kind is not even looked up. Errors are
// reported but do not stop the answer.
HRESULT Chromium::PermissionRequested(ICoreWebView2*,
                                      ICoreWebView2PermissionRequestedEventArgs* args) {
  if (shuttingDown_ || args == nullptr) {
    return S_OK;
  }
  int kind = 0;
  if (Status status = args->get_PermissionKind(&kind); !status) {
    reportError(status.error());
    // An unreadable kind is looked up as 0, so an entry stored under 0 also applies to this case.
    kind = 0;
  }
  std::int32_t state = kPermissionStateDefault;
  if (globalPermission) {
    state = *globalPermission;
  } else if (const auto found = permissions.find(kind); found != permissions.end()) {
    state = found->second;
  }
  if (Status status = args->put_State(state); !status) {
    reportError(status.error());
  }
  if (state != kPermissionStateDefault) {
    // An answer of this browser is never remembered by the engine's profile.
    if (Result<RawCOM> args3 = RawCOM(args).Query(kPermissionArgs3); args3 && args3.value()) {
      (void)args3.value().Call(12, {Word{0}});
      args3.value().Release();
    }
  }
  return S_OK;
}

// Offers a first key press to AcceleratorKeyCallback and tells the engine whether it was taken. A
// key-down with WasKeyDown false calls the callback; true marks the event handled, so the page
// does not get it. A key-up, or a key whose details cannot be read, skips the callback and is
// marked as not handled.
HRESULT Chromium::AcceleratorKeyPressed(ICoreWebView2Controller*,
                                        ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  if (shuttingDown_ || args == nullptr || !AcceleratorKeyCallback) {
    return S_OK;
  }
  int kind = -1;
  if (args->get_KeyEventKind(&kind) &&
      (kind == kKeyEventKindKeyDown || kind == kKeyEventKindSystemKeyDown)) {
    std::uint32_t key = 0;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    if (args->get_VirtualKey(&key) && args->get_PhysicalKeyStatus(&status)) {
      if (status.WasKeyDown) {
        // An auto-repeat goes to the page untouched.
        return S_OK;
      }
      const bool handled = AcceleratorKeyCallback(key);
      if (Status put = args->put_Handled(handled); !put) {
        reportError(put.error());
      }
      if (handled) {
        return S_OK;
      }
    }
  }
  if (Status put = args->put_Handled(false); !put) {
    reportError(put.error());
  }
  return S_OK;
}

// Registered with the view but without effect: returning S_OK and leaving the arguments alone lets
// the request proceed normally. The two handlers below likewise ignore their events.
HRESULT Chromium::WebResourceRequested(ICoreWebView2*, void*) {
  return S_OK;
}

HRESULT Chromium::MessageReceived(ICoreWebView2*, void*) {
  return S_OK;
}

HRESULT Chromium::ContainsFullScreenElementChanged(ICoreWebView2*, void*) {
  return S_OK;
}

// Registers a script to run in each document created from now on; the one already loaded is not
// affected. There is no return value, so a failure, including a call before the view exists,
// appears only in the log.
void Chromium::Init(const std::string& script) {
  Status status = [&]() -> Status {
    if (!webview_) {
      return Error("the view is not ready");
    }
    Result<std::wstring> wide = toWide(script);
    if (!wide) {
      return wide.error();
    }
    return webview_->AddScriptToExecuteOnDocumentCreated(wide.value().c_str(), nullptr);
  }();
  if (!status) {
    logLine("[WebView2] Init script registration failed: " + status.error().message());
  }
}

// Runs a script and passes its result text, or an error, to the callback once the engine answers.
// If the text cannot be converted or the view is missing, the returned Status carries the error
// and the callback is not called.
Status Chromium::Execute(const std::string& script, ScriptCallback callback) {
  Result<std::wstring> wide = toWide(script);
  if (!wide) {
    return wide.error();
  }
  if (!webview_) {
    return Error("the view is not ready");
  }
  NativeHandler* handler = NewNativeHandler(kExecuteScriptHandler, [callback = std::move(callback)](
                                                                       Word code, void* result) {
    const auto hr = static_cast<HRESULT>(code);
    if (hr < 0) {
      callback("", Error("script failed: HRESULT 0x" + hex08(static_cast<std::uint32_t>(hr))));
      return;
    }
    // A null result becomes an empty text, and the empty second argument marks success, so callers
    // should test the error and not the text.
    callback(result != nullptr ? fromWide(static_cast<const wchar_t*>(result)) : "", std::nullopt);
  });
  Status status = WebView().Call(
      29, {reinterpret_cast<Word>(wide.value().c_str()), reinterpret_cast<Word>(handler)});
  // Gives up this function's own reference, whether or not the call succeeded; the engine holds
  // its own for as long as the script is pending.
  webview2::Release(handler);
  return status;
}

// Sends a DevTools command either to the view itself, when sessionId is empty, or to one attached
// session. All the conversions and checks that return early do so without calling the callback.
Status Chromium::CallDevToolsForSession(const std::string& sessionId, const std::string& method,
                                        const std::string& parameters, ScriptCallback callback) {
  Result<std::wstring> wideMethod = toWide(method);
  if (!wideMethod) {
    return wideMethod.error();
  }
  Result<std::wstring> wideParameters = toWide(parameters);
  if (!wideParameters) {
    return wideParameters.error();
  }
  if (!webview_) {
    return Error("the view is not ready");
  }
  // The handle drops its reference when this function returns. The engine takes one of its own
  // during the call, which keeps the handler and the moved callback alive until the answer comes.
  std::unique_ptr<combridge::ComObject> completion = newDevToolsCompletedHandler(
      [callback = std::move(callback)](HRESULT code, void* json) -> HRESULT {
        if (code < 0) {
          callback("", Error(systemMessage(static_cast<unsigned long>(code))));
        } else {
          callback(json != nullptr ? fromWide(static_cast<const wchar_t*>(json)) : "",
                   std::nullopt);
        }
        return S_OK;
      });
  if (sessionId.empty()) {
    return webview_->CallDevToolsProtocolMethod(wideMethod.value().c_str(),
                                                wideParameters.value().c_str(), completion->Ref());
  }
  Result<std::wstring> wideSession = toWide(sessionId);
  if (!wideSession) {
    return wideSession.error();
  }
  ComRef<ICoreWebView2_11> webview11;
  // Slot 0 is QueryInterface. A runtime without this interface gives a negative code; a success
  // that still leaves a null pointer is turned into E_NOINTERFACE, so the error text never
  // describes a success.
  if (const HRESULT query = callSlot(webview_.get(), 0, &kIID_ICoreWebView2_11,
                                     reinterpret_cast<void**>(webview11.put()));
      query < 0 || !webview11) {
    return Error(systemMessage(static_cast<unsigned long>(query < 0 ? query : E_NOINTERFACE)));
  }
  return webview11->CallDevToolsProtocolMethodForSession(
      wideSession.value().c_str(), wideMethod.value().c_str(), wideParameters.value().c_str(),
      completion->Ref());
}

// Moves the view to another window. hwnd_ changes only after the controller has accepted the new
// parent, so a refusal leaves the old one recorded. The returned status can also come from the
// position notice that follows, when the move itself has already happened.
Status Chromium::Reparent(HWND parent) {
  if (!controller_) {
    return Error("controller is not ready");
  }
  if (Status status = RawCOM(controller_.get()).Call(22, {reinterpret_cast<Word>(parent)});
      !status) {
    return status;
  }
  hwnd_ = parent;
  return NotifyParentWindowPositionChanged();
}

// Having no controller counts as success here, so a window may forward its move messages before
// the view is ready or after it is closed.
Status Chromium::NotifyParentWindowPositionChanged() {
  if (!controller_) {
    return {};
  }
  return controller_->NotifyParentWindowPositionChanged();
}

// inited_ at 1 implies that controller_ is set: the start sets the flag after storing the
// controller, and releaseEverything clears it before resetting the pointer.
void Chromium::Focus() {
  if (inited_.load() != 1) {
    return;
  }
  if (Status status = controller_->MoveFocus(kMoveFocusReasonProgrammatic); !status) {
    logLine("[WebView2] Focus failed: " + status.error().message());
  }
}

// Can be called repeatedly, and the destructor calls it again: a second run finds the references
// already empty. The flag comes first because closing the controller may lead to further events.
void Chromium::Close() {
  shuttingDown_ = true;
  releaseEverything();
}

// Takes things down in the reverse order of their creation: controller, view, environment. The
// controller is closed explicitly, since dropping a reference alone does not end the browser view
// while others still hold one.
void Chromium::releaseEverything() {
  inited_.store(0);
  if (controller_) {
    (void)controller_->Close();
    controller_.reset();
  }
  webview_.reset();
  environment_.reset();
}

// Default error callback: writes the message and the current call stack, up to 64 frames, to the
// log. An error with an empty message is skipped.
void globalErrorHandler(const Error& error) {
  if (error.message().empty()) {
    return;
  }
  std::string text = "[WebView2 Error] " + error.message() + "\n\nStack trace:";
  void* frames[64];
  const USHORT count = ::RtlCaptureStackBackTrace(0, 64, frames, nullptr);
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    // Finds the module that contains the frame's address. The reference count is left unchanged,
    // so no FreeLibrary is needed. If no module is found, the name stays "?" and the handle null.
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &module)) {
      ::GetModuleFileNameW(module, name, MAX_PATH);
    }
    char offset[32];
    // A module handle is its load address, so a frame at 0x7ff600001234 in a module loaded at
    // 0x7ff600000000 is written +0x1234. With a null handle the whole address is written.
    std::snprintf(offset, sizeof offset, "+0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i]) -
                                                  reinterpret_cast<std::uintptr_t>(module)));
    // Without debug symbols the frame is named by its module and offset; file and line are
    // unknown.
    text += "\n" + std::to_string(i + 1) + ": " + fs::path(name).filename().string() + offset +
            "\n\t?:0";
  }
  logLine(text);
}

// Puts the calling thread into a single-threaded apartment, which WebView2 requires of its UI
// thread. A thread already initialised this way gives S_FALSE, which is not negative and so logs
// nothing; a real failure is only logged, and the program goes on.
void initializeUiThread() {
  if (const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); result < 0) {
    logLine("Warning: CoInitializeEx call failed: E=" + hex08(static_cast<std::uint32_t>(result)));
  }
}

}  // namespace pembrel::webview2
