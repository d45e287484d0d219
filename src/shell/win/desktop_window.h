#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/asset_server.h"
#include "shell/shell.h"
#include "shell/win/front_end_view.h"
#include "shell/win/main_thread.h"
#include "shell/worker_pool.h"

namespace pembrel::shell::win {

// What every window of the application shares.
struct WindowServices {
  MainThread* mainThread = nullptr;
  WorkerPool* workers = nullptr;
  std::shared_ptr<Service> service;
  const AssetServer* assets = nullptr;
  std::filesystem::path webViewDataFolder;
  // Called once the window has closed (its native window is gone).
  std::function<void()> closed;
};

// A browser window: a top-level Win32 window whose client area the front end's WebView2 fills.
// A frameless window has no caption; it keeps the system's sizing borders on the left, right
// and bottom, resizes from its top rows, and moves when the page starts a drag. The engine host
// puts its page container into the same window as a child above the front end.
//
// After the window has closed, the object stays alive (owned by the application) and every
// operation does nothing, so that late callers never touch a destroyed window.
class DesktopWindow : public Window {
 public:
  DesktopWindow(WindowServices services, const WindowOptions& options, std::string id);
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  const std::string& id() const override { return id_; }
  NativeWindow nativeHandle() const override { return window_; }

  void show() override;
  void restore() override;
  void focus() override;
  void focusFrontEnd() override;
  void minimise() override;
  void toggleMaximise() override;
  void toggleFullscreen() override;
  void close() override;
  void setTitle(const std::string& title) override;
  void setSize(int width, int height) override;
  void setAlwaysOnTop(bool onTop) override;
  void setUrl(const std::string& url) override;

  Size size() const override;
  bool isMaximised() const override;
  bool isMinimised() const override;
  bool isFullscreen() const override;
  bool isVisible() const override;

  void on(WindowEvent event, std::function<void()> handler) override;
  void setClosingHook(std::function<void()> hook) override;

  void emit(const std::string& name, const Json& data) override;

  Result<std::string> chooseFolder(const std::string& title) override;
  Result<std::string> chooseFile(const std::string& title,
                                 const std::vector<FileFilter>& filters) override;

  bool closed() const { return window_ == nullptr; }
  // Destroys the window without its closing hook (the application is quitting).
  void destroy();
  // The problem that kept the front end's view from starting, if any.
  const std::optional<Error>& frontEndError() const { return frontEndError_; }

  // The window class's procedure (internal to the implementation).
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT calculateClientArea(WPARAM wParam, LPARAM lParam);
  LRESULT hitTest(LPARAM lParam);
  void sized(WPARAM kind);
  void paint();
  void startFrontEnd();
  void placeFrontEnd();
  void fire(WindowEvent event);
  void runClosingHook();
  void destroyed();
  Result<Json> windowOperation(const std::string& op, const Json& arguments);
  bool startMoveDrag();
  // Device-independent pixels of this window's screen to physical ones, and back.
  int physical(int dips) const;
  int independent(int pixels) const;

  WindowServices services_;
  std::string id_;
  WindowOptions options_;
  HWND window_ = nullptr;
  HBRUSH background_ = nullptr;
  std::unique_ptr<FrontEndView> view_;
  std::optional<Error> frontEndError_;
  std::map<WindowEvent, std::vector<std::function<void()>>> handlers_;
  std::function<void()> closingHook_;
  bool closingHookRan_ = false;
  bool maximised_ = false;
  bool minimised_ = false;
  SIZE lastSize_{};
  // Where a full-screen window goes back to.
  struct Windowed {
    LONG style = 0;
    WINDOWPLACEMENT placement{};
  };
  std::optional<Windowed> fullscreen_;
};

}  // namespace pembrel::shell::win
