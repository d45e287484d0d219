#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/json.h"

// The desktop application shell the browser runs in: it owns the main (user-interface) thread
// and its loop, the windows, the front end's web view in each window and the channel between
// the front end and the controller. The controller knows it only through these interfaces; the
// GTK and Win32 shells implement them, and tests use a fake whose loop the test drives.
namespace pembrel::shell {

// The platform's handle of a window: a GtkWindow* on Linux, an HWND on Windows.
using NativeWindow = void*;

struct Colour {
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  std::uint8_t alpha = 255;
};

struct WindowOptions {
  std::string name;  // unique among the application's windows
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool frameless = false;
  bool resizable = true;
  bool hidden = false;  // created hidden; shown later with show()
  bool alwaysOnTop = false;
  bool maximised = false;
  // Address inside the front-end files, with an optional query; when empty, the window is made
  // without its front end, which `Window::setUrl` loads later.
  std::string url = "/";
  Colour background;
  bool contextMenu = false;  // the web view's default context menu
  bool devTools = false;     // developer tools of the front end
};

enum class WindowEvent {
  Ready,  // the front end in this window has loaded
  Resized,
  Maximised,
  Unmaximised,
  Restored,
  Fullscreen,
  Unfullscreen,
};

struct Size {
  int width = 0;
  int height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct FileFilter {
  std::string name;                   // "Chrome extensions"
  std::vector<std::string> patterns;  // "*.crx", "*.zip"
};

// One web-view window. Its methods are called on the main thread, except the dialogs, which may
// be called from any thread and block until the user answers. The object stays valid until its
// closing hook has returned; the shell may destroy it afterwards.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& id() const = 0;
  virtual NativeWindow nativeHandle() const = 0;

  virtual void show() = 0;
  virtual void restore() = 0;  // from minimised
  virtual void focus() = 0;
  // Gives the keyboard to the front end's own view, away from any page view of the window.
  virtual void focusFrontEnd() = 0;
  virtual void minimise() = 0;
  virtual void toggleMaximise() = 0;
  virtual void toggleFullscreen() = 0;
  // Runs the closing hook, then closes the window.
  virtual void close() = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The outer size of the window.
  virtual void setSize(int width, int height) = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
  // Loads another address of the front-end files.
  virtual void setUrl(const std::string& url) = 0;

  virtual Size size() const = 0;
  virtual bool isMaximised() const = 0;
  virtual bool isMinimised() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual bool isVisible() const = 0;

  // Handlers run on the main thread, in the order they were added.
  virtual void on(WindowEvent event, std::function<void()> handler) = 0;
  // Runs synchronously on the main thread before the window closes; the close then goes on.
  virtual void setClosingHook(std::function<void()> hook) = 0;

  // Sends a named event with one JSON value to this window's front end.
  virtual void emit(const std::string& name, const Json& data) = 0;

  // Native dialogs attached to this window. An empty path means the user cancelled.
  virtual Result<std::string> chooseFolder(const std::string& title) = 0;
  virtual Result<std::string> chooseFile(const std::string& title,
                                         const std::vector<FileFilter>& filters) = 0;
};

// The window a bound-method call came from; empty when the shell cannot tell.
struct CallContext {
  std::string windowID;
};

// The one object whose methods the front end calls by name with positional JSON arguments.
// Calls arrive on worker threads, never on the main thread, so a method may wait.
class Service {
 public:
  virtual ~Service() = default;

  // The method's JSON result (null for none), or its error, whose text the front end shows.
  virtual Result<Json> call(const CallContext& context, std::string_view method,
                            const Json& arguments) = 0;
};

struct AssetRequest {
  std::string method;  // "GET"
  std::string path;    // "/favicon?url=...", path and query as requested
};

struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string body;
};

// Answers a request for the front end's files, or passes it on with no answer.
using AssetHandler = std::function<std::optional<AssetResponse>(const AssetRequest&)>;

enum class LogLevel { Debug, Info, Warning, Error };

struct ApplicationOptions {
  std::string name;
  std::string description;
  std::string icon;  // PNG bytes
  std::shared_ptr<Service> service;
  AssetHandler files;    // the front end's own files
  AssetHandler handler;  // asked first; when it does not answer, `files` does
  std::filesystem::path webViewDataFolder;
  LogLevel logLevel = LogLevel::Warning;
  bool quitOnLastWindowClosed = true;
  // Runs on the main thread once this process is known to be the only instance, before any
  // window is shown: start-up clean-ups that must never touch a running instance's files.
  std::function<void()> onStartup;
  // Runs on the main thread when the application quits, while windows and loop still exist.
  std::function<void()> onShutdown;
  // Runs after the loop has ended.
  std::function<void()> afterShutdown;
  // Launches with the same identifier share one process: a second launch hands its arguments
  // (without the program path) and working folder to the running instance, whose handler runs
  // on its main thread, and ends.
  std::string instanceID;
  std::function<void(std::vector<std::string> arguments, std::string workingFolder)> onSecondLaunch;
};

// A one-shot timer; stopping or destroying it before it fires cancels it.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void stop() = 0;
};

class Application {
 public:
  virtual ~Application() = default;

  // Windows made before run() appear when the application runs. The window lives until it is
  // closed; the reference stays valid until its closing hook has returned.
  virtual Window& createWindow(const WindowOptions& options) = 0;

  // Runs the main loop until the application quits, and returns once every bound-method call
  // has returned (so no worker still holds the service). In a second instance it hands the
  // arguments to the running one and returns at once.
  virtual Status run() = 0;
  // Quits: runs the shutdown hook, then ends the loop and destroys the windows without running
  // their closing hooks (the shutdown hook has done what they would do).
  virtual void quit() = 0;

  // Runs `work` on the main thread and waits for it; on the main thread it runs at once.
  virtual void invokeSync(std::function<void()> work) = 0;
  // Runs `work` later on the main thread, after the work posted before it.
  virtual void post(std::function<void()> work) = 0;
  // Runs `fire` once on the main thread after `delay`.
  virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                            std::function<void()> fire) = 0;
};

// invokeSync for work with a result.
template <typename Work>
std::invoke_result_t<Work> invokeSync(Application& application, Work&& work) {
  using Answer = std::invoke_result_t<Work>;
  if constexpr (std::is_void_v<Answer>) {
    application.invokeSync(std::forward<Work>(work));
  } else {
    std::optional<Answer> answer;
    application.invokeSync([&] { answer.emplace(work()); });
    return std::move(*answer);
  }
}

}  // namespace pembrel::shell
