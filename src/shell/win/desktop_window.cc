/*
 * Puts one web-view window on a native Win32 window and keeps the two in step: messages reach
 * windowProc, which finds the object in the window's user data and lets handle() update the state
 * and fire the events. `window_` is set from WM_NCCREATE to WM_DESTROY, and the methods that touch
 * the native window check it, so they do nothing after the close. The view is made later, from a
 * posted task, so `view_` may be null in a live window. close() runs the closing hook and then
 * destroys; destroy() alone skips the hook. emit() and the dialogs move themselves to the main
 * thread.
 */
#include "shell/win/desktop_window.h"

#include <windowsx.h>

#include "base/wide_text.h"
#include "shell/log.h"
#include "shell/win/dialogs.h"
#include "shell/win/frame.h"
#include "shell/wire.h"

namespace pembrel::shell::win {

namespace {

constexpr const wchar_t* kWindowClass = L"PembrelWindow";
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

void registerClass() {
  // A class name can be registered once per process, so the static runs this for the first window
  // only. A failure shows up later, when CreateWindowExW makes no window.
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &DesktopWindow::windowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

std::wstring wide(const std::string& text) {
  Result<std::wstring> converted = toWide(text);
  return converted ? converted.value() : std::wstring();
}

}  // namespace

DesktopWindow::DesktopWindow(WindowServices services, const WindowOptions& options, std::string id)
    : services_(std::move(services)), id_(std::move(id)), options_(options) {
  registerClass();
  background_ = ::CreateSolidBrush(
      RGB(options.background.red, options.background.green, options.background.blue));
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!options.resizable) {
    style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  const DWORD extended = options.alwaysOnTop ? WS_EX_TOPMOST : 0;
  // The window does not exist yet, so physical() scales by the system's DPI: at 144 a width of
  // 1024 becomes 1536 pixels.
  const int width = physical(options.width > 0 ? options.width : kDefaultWidth);
  const int height = physical(options.height > 0 ? options.height : kDefaultHeight);
  ::CreateWindowExW(extended, kWindowClass, wide(options.title).c_str(), style, CW_USEDEFAULT,
                    CW_USEDEFAULT, width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                    this);
  // windowProc stored the handle while CreateWindowExW ran. Without one the object stays usable,
  // but its window calls do nothing.
  if (!window_) {
    logWarning("A window could not be made: " + systemMessage(::GetLastError()));
    return;
  }
  // The frame is computed again now that the window knows it is frameless.
  ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The engine's view takes a while: the window shows its background colour meanwhile.
  services_.mainThread->post([this] { startFrontEnd(); });
  if (!options.hidden) {
    show();
  }
}

DesktopWindow::~DesktopWindow() {
  // The owner is not called back while it is freeing its windows. The brush goes last, since
  // WM_ERASEBKGND paints with it until the window is gone.
  services_.closed = nullptr;
  destroy();
  ::DeleteObject(background_);
}

LRESULT CALLBACK DesktopWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  // WM_NCCREATE carries the `this` given to CreateWindowExW. Messages outside the span from here
  // to destroyed() find no object, such as the WM_GETMINMAXINFO that comes before and the
  // WM_NCDESTROY that comes after, and take the default way.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<DesktopWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DesktopWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handle(message, wParam, lParam);
}

LRESULT DesktopWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Fullscreen has no frame to replace, so the default handling applies there until `fullscreen_`
  // is empty again.
  const bool ownFrame = options_.frameless && !fullscreen_;
  switch (message) {
    case WM_NCCALCSIZE:
      if (ownFrame && wParam == TRUE) {
        return calculateClientArea(wParam, lParam);
      }
      break;
    case WM_NCHITTEST:
      if (ownFrame) {
        return hitTest(lParam);
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      if (options_.minWidth > 0) {
        limits->ptMinTrackSize.x = physical(options_.minWidth);
      }
      if (options_.minHeight > 0) {
        limits->ptMinTrackSize.y = physical(options_.minHeight);
      }
      return 0;
    }
    case WM_SIZE:
      // Goes first, so that handlers hear Restored or Maximised before Resized. A minimised window
      // reports 0 by 0, which is not recorded: coming back at the old size fires Restored without
      // Resized.
      sized(wParam);
      if (wParam != SIZE_MINIMIZED) {
        const SIZE now{LOWORD(lParam), HIWORD(lParam)};
        const bool first = lastSize_.cx == 0 && lastSize_.cy == 0;
        if (now.cx != lastSize_.cx || now.cy != lastSize_.cy) {
          lastSize_ = now;
          placeFrontEnd();
          if (!first) {
            fire(WindowEvent::Resized);
          }
        }
      }
      return 0;
    case WM_MOVE:
      if (view_) {
        view_->parentMoved();
      }
      return 0;
    // The scale of the window's screen has changed. Taking the suggested rectangle keeps its
    // apparent size, and the WM_SIZE that follows a changed size places the view again.
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window_, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
      return 1;
    }
    case WM_PAINT:
      paint();
      return 0;
    case WM_SETFOCUS:
      if (view_) {
        view_->focus();
      }
      return 0;
    // The default handling would destroy the window without its closing hook.
    case WM_CLOSE:
      close();
      return 0;
    case WM_DESTROY:
      destroyed();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT DesktopWindow::calculateClientArea(WPARAM wParam, LPARAM lParam) {
  auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
  // Saved first: the default handling overwrites this rectangle with the client area, and
  // framelessClientArea needs both.
  const RECT outer = sizes->rgrc[0];
  ::DefWindowProcW(window_, WM_NCCALCSIZE, wParam, lParam);
  sizes->rgrc[0] = framelessClientArea(outer, sizes->rgrc[0], ::IsZoomed(window_) != FALSE);
  return 0;
}

LRESULT DesktopWindow::hitTest(LPARAM lParam) {
  const LRESULT system = ::DefWindowProcW(window_, WM_NCHITTEST, 0, lParam);
  RECT outer;
  ::GetWindowRect(window_, &outer);
  // Screen coordinates can be negative on a monitor left of the main one: these macros read -10
  // where LOWORD would give 65526.
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return framelessHitTest(system, outer, point, physical(kTopResizeBorder),
                          options_.resizable && !::IsZoomed(window_));
}

void DesktopWindow::sized(WPARAM kind) {
  if (kind == SIZE_MINIMIZED) {
    minimised_ = true;
    return;
  }
  if (kind != SIZE_MAXIMIZED && kind != SIZE_RESTORED) {
    return;
  }
  const bool maximised = kind == SIZE_MAXIMIZED;
  // `maximised_` keeps its value while minimised, so a maximised window that comes back maximised
  // fires Restored alone, and one that comes back at its normal size fires Restored, then
  // Unmaximised.
  if (minimised_) {
    minimised_ = false;
    fire(WindowEvent::Restored);
  }
  if (maximised != maximised_) {
    maximised_ = maximised;
    fire(maximised ? WindowEvent::Maximised : WindowEvent::Unmaximised);
  }
}

void DesktopWindow::paint() {
  PAINTSTRUCT paint;
  // Needed even with nothing to draw: until BeginPaint clears the update region, Windows keeps
  // sending WM_PAINT.
  HDC context = ::BeginPaint(window_, &paint);
  if (frontEndError_) {
    // Without its front end the window would be blank: it says why instead.
    RECT client;
    ::GetClientRect(window_, &client);
    ::InflateRect(&client, -physical(24), -physical(24));
    ::SetBkMode(context, TRANSPARENT);
    const std::wstring text =
        wide("Pembrel could not show this window: " + frontEndError_->message());
    ::DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &client,
                DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  }
  ::EndPaint(window_, &paint);
}

void DesktopWindow::startFrontEnd() {
  // The posted call may find the window closed already. A failed start is final: it is not tried
  // again.
  if (!window_ || view_ || frontEndError_) {
    return;
  }
  FrontEndView::Setup setup;
  setup.parent = window_;
  setup.dataFolder = services_.webViewDataFolder;
  setup.assets = services_.assets;
  setup.contextMenu = options_.contextMenu;
  setup.devTools = options_.devTools;
  setup.channel.mainThread = services_.mainThread;
  setup.channel.workers = services_.workers;
  setup.channel.service = services_.service;
  setup.channel.windowID = id_;
  setup.channel.ready = [this] { fire(WindowEvent::Ready); };
  setup.channel.windowOperation = [this](const std::string& op, const Json& arguments) {
    return windowOperation(op, arguments);
  };
  // Dispatches this thread's messages while the engine starts: the window may close meanwhile.
  Result<std::unique_ptr<FrontEndView>> made = FrontEndView::create(std::move(setup));
  if (!made) {
    frontEndError_ = made.error();
    logWarning("The window's front end could not start: " + made.error().message());
    if (window_) {
      ::InvalidateRect(window_, nullptr, TRUE);
    }
    return;
  }
  if (!window_) {
    return;  // the view goes with `made`
  }
  view_ = std::move(made.value());
  placeFrontEnd();
  // A setUrl() made while the engine started only stored its address in `options_.url`, which is
  // why it is read here, after the start.
  if (options_.url.empty()) {
    return;  // loaded by setUrl
  }
  if (Status loaded = view_->load(options_.url); !loaded) {
    logWarning("The window's front end could not load: " + loaded.error().message());
  }
}

void DesktopWindow::placeFrontEnd() {
  if (view_ && window_) {
    RECT client;
    ::GetClientRect(window_, &client);
    view_->place(client);
  }
}

void DesktopWindow::destroy() {
  if (window_) {
    ::DestroyWindow(window_);  // destroyed() lets go of the view
  }
}

// Runs within DestroyWindow, whoever called it. The view is closed while its parent still exists,
// but its object lives on until this one goes. The owner is told last, with the handle already
// cleared, because it then counts the windows still open.
void DesktopWindow::destroyed() {
  if (view_) {
    view_->close();
  }
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = nullptr;
  fullscreen_.reset();
  if (services_.closed) {
    services_.closed();
  }
}

void DesktopWindow::runClosingHook() {
  if (closingHookRan_) {
    return;
  }
  // Set before the call: a hook that calls close() goes straight on to destroy(), and the outer
  // close() then finds no window.
  closingHookRan_ = true;
  if (closingHook_) {
    closingHook_();
  }
}

void DesktopWindow::close() {
  if (!window_) {
    return;
  }
  runClosingHook();
  destroy();
}

void DesktopWindow::show() {
  if (!window_ || ::IsWindowVisible(window_)) {
    return;
  }
  ::ShowWindow(window_, options_.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Only the first showing starts maximised; later ones keep what the user made of it.
  options_.maximised = false;
}

void DesktopWindow::restore() {
  if (window_ && ::IsIconic(window_)) {
    ::ShowWindow(window_, SW_RESTORE);
  }
}

void DesktopWindow::focus() {
  if (window_) {
    ::SetForegroundWindow(window_);
    ::SetActiveWindow(window_);
  }
}

void DesktopWindow::focusFrontEnd() {
  if (view_) {
    view_->focus();
  }
}

void DesktopWindow::minimise() {
  if (window_) {
    ::ShowWindow(window_, SW_MINIMIZE);
  }
}

void DesktopWindow::toggleMaximise() {
  if (window_ && !fullscreen_) {
    ::ShowWindow(window_, ::IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE);
  }
}

void DesktopWindow::toggleFullscreen() {
  if (!window_) {
    return;
  }
  if (fullscreen_) {
    // `fullscreen_` is cleared before the style and placement change, because the messages these
    // send reach handle(), which must treat the frame as its own again.
    const Windowed windowed = *fullscreen_;
    fullscreen_.reset();
    ::SetWindowLongPtrW(window_, GWL_STYLE, windowed.style);
    ::SetWindowPlacement(window_, &windowed.placement);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fire(WindowEvent::Unfullscreen);
    return;
  }
  Windowed windowed;
  windowed.style = static_cast<LONG>(::GetWindowLongPtrW(window_, GWL_STYLE));
  windowed.placement.length = sizeof windowed.placement;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Both are asked before anything changes, so a failure leaves the window as it was.
  if (!::GetWindowPlacement(window_, &windowed.placement) ||
      !::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  // Set before the style changes: WM_NCCALCSIZE must already take the default way when the window
  // loses its frame.
  fullscreen_ = windowed;
  ::SetWindowLongPtrW(window_, GWL_STYLE,
                      (windowed.style & ~static_cast<LONG>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
  const RECT& screen = monitor.rcMonitor;
  ::SetWindowPos(window_, nullptr, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  fire(WindowEvent::Fullscreen);
}

void DesktopWindow::setTitle(const std::string& title) {
  if (window_) {
    ::SetWindowTextW(window_, wide(title).c_str());
  }
}

void DesktopWindow::setSize(int width, int height) {
  if (window_ && width > 0 && height > 0 && !fullscreen_) {
    // The system keeps the minimum size (WM_GETMINMAXINFO).
    ::SetWindowPos(window_, nullptr, 0, 0, physical(width), physical(height),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void DesktopWindow::setAlwaysOnTop(bool onTop) {
  if (window_) {
    ::SetWindowPos(window_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void DesktopWindow::setUrl(const std::string& url) {
  options_.url = url;
  if (view_) {
    if (Status loaded = view_->load(url); !loaded) {
      logWarning("The window's front end could not load: " + loaded.error().message());
    }
  }
}

Size DesktopWindow::size() const {
  RECT outer{};
  if (!window_ || !::GetWindowRect(window_, &outer)) {
    return {};
  }
  return Size{independent(outer.right - outer.left), independent(outer.bottom - outer.top)};
}

bool DesktopWindow::isMaximised() const {
  return window_ && ::IsZoomed(window_);
}

bool DesktopWindow::isMinimised() const {
  return window_ && ::IsIconic(window_);
}

bool DesktopWindow::isFullscreen() const {
  return window_ && fullscreen_;
}

bool DesktopWindow::isVisible() const {
  return window_ && ::IsWindowVisible(window_);
}

void DesktopWindow::on(WindowEvent event, std::function<void()> handler) {
  handlers_[event].push_back(std::move(handler));
}

void DesktopWindow::setClosingHook(std::function<void()> hook) {
  closingHook_ = std::move(hook);
}

void DesktopWindow::fire(WindowEvent event) {
  const auto found = handlers_.find(event);
  if (found == handlers_.end()) {
    return;
  }
  // A copy: a handler may add handlers.
  const std::vector<std::function<void()>> handlers = found->second;
  for (const std::function<void()>& handler : handlers) {
    handler();
  }
}

void DesktopWindow::emit(const std::string& name, const Json& data) {
  if (!services_.mainThread->isCurrent()) {
    // The lambda copies name and data, as the caller's may be gone when it runs. An event for a
    // window whose view is not there yet is dropped, not kept.
    services_.mainThread->post([this, name, data] { emit(name, data); });
    return;
  }
  if (window_ && view_) {
    view_->emit(name, data);
  }
}

Result<std::string> DesktopWindow::chooseFolder(const std::string& title) {
  Result<std::string> chosen = std::string();
  // The dialog and `window_` belong to the main thread. The captured references stay valid because
  // invokeSync returns only after the work has run.
  services_.mainThread->invokeSync([&] { chosen = chooseFolderNow(window_, title); });
  return chosen;
}

Result<std::string> DesktopWindow::chooseFile(const std::string& title,
                                              const std::vector<FileFilter>& filters) {
  Result<std::string> chosen = std::string();
  services_.mainThread->invokeSync([&] { chosen = chooseFileNow(window_, title, filters); });
  return chosen;
}

// Hands a press inside the page to Windows as a press on the window's frame. Any mouse capture is
// released first, so that the system's move loop can take the mouse; the message is posted, not
// sent, so this call returns before that loop begins.
bool DesktopWindow::startMoveDrag() {
  if (!window_ || fullscreen_) {
    return false;
  }
  POINT cursor;
  if (!::GetCursorPos(&cursor)) {
    return false;
  }
  // A press in the top rows resizes the window; anywhere else it moves it.
  const LPARAM at = MAKELPARAM(cursor.x, cursor.y);
  const LRESULT hit = ::SendMessageW(window_, WM_NCHITTEST, 0, at);
  ::ReleaseCapture();
  ::PostMessageW(window_, WM_NCLBUTTONDOWN, resizesWindow(hit) ? hit : HTCAPTION, at);
  return true;
}

Result<Json> DesktopWindow::windowOperation(const std::string& op, const Json& arguments) {
  if (op == "startDrag") {
    return Json(startMoveDrag());
  }
  if (op == "close") {
    // Later: the page's message is still being handled inside this window's view.
    services_.mainThread->post([this] { close(); });
    return Json(nullptr);
  }
  if (op == "setSize") {
    Result<Size> size = wire::requestedSize(arguments);
    if (!size) {
      return size.error();
    }
    setSize(size.value().width, size.value().height);
    return Json(nullptr);
  }
  return Error("The window operation \"" + op + "\" is unknown.");
}

int DesktopWindow::physical(int dips) const {
  // Without a window the system's DPI counts, and 0 is read as 96, which leaves the number as it
  // is. MulDiv rounds to the nearest: at 120 DPI 101 units become 126 pixels.
  const UINT dpi = window_ ? ::GetDpiForWindow(window_) : ::GetDpiForSystem();
  return ::MulDiv(dips, static_cast<int>(dpi == 0 ? 96 : dpi), 96);
}

int DesktopWindow::independent(int pixels) const {
  const UINT dpi = window_ ? ::GetDpiForWindow(window_) : ::GetDpiForSystem();
  // Rounds back to the nearest: 126 pixels at 120 DPI are 100.8, so 101 again.
  return ::MulDiv(pixels, 96, static_cast<int>(dpi == 0 ? 96 : dpi));
}

}  // namespace pembrel::shell::win
