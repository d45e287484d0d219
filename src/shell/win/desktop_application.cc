/*
 * Runs the Win32 shell's main thread: it makes the windows, pumps their messages and takes
 * everything down in a fixed order. A process that finds another one with its identifier makes
 * inert windows, and its run() only hands its arguments over. A second launch and a quit from
 * another thread are posted to the main thread, where `quitting_` lets the shutdown run once. A
 * closed window's object stays in `windows_`; the destructor frees it after the workers have gone
 * idle.
 */
#include "shell/win/desktop_application.h"

#include <objbase.h>

#include <algorithm>
#include <filesystem>

#include "base/utf8_path.h"
#include "shell/inert_window.h"
#include "shell/log.h"
#include "shell/win/desktop_window.h"

namespace pembrel::shell::win {

namespace {

// Enough for several calls that wait (an engine answer, a download) while the quick ones go on.
constexpr std::size_t kWorkers = 8;

// The program's icon from the logo's PNG bytes (an icon resource may hold a PNG).
HICON iconFromPng(const std::string& png) {
  if (png.empty()) {
    return nullptr;
  }
  return ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                                    static_cast<DWORD>(png.size()), TRUE, 0x00030000, 0, 0,
                                    LR_DEFAULTCOLOR);
}

std::string workingFolder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : utf8Of(current);
}

}  // namespace

// Members start in the order the header declares them, so `options_` is filled before `assets_`
// reads its handlers, and COM is entered before the main thread's queue is made.
DesktopApplication::DesktopApplication(ApplicationOptions options,
                                       std::vector<std::string> arguments)
    : options_(std::move(options)),
      arguments_(std::move(arguments)),
      comReady_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
      assets_(options_.handler, options_.files),
      workers_(kWorkers) {
  // With an empty identifier, or after a failed claim, `instance_` stays null, which primary()
  // takes as being the only instance.
  if (!options_.instanceID.empty()) {
    Result<std::unique_ptr<SingleInstance>> claimed = SingleInstance::claim(options_.instanceID);
    if (claimed) {
      instance_ = std::move(claimed.value());
    } else {
      // Better two windows than none.
      logWarning("Running without the single-instance check: " + claimed.error().message());
    }
  }
  if (primary()) {
    icon_ = iconFromPng(options_.icon);
  }
}

// The order matters: native windows go first, then the calls still running get the main thread
// until they end, and only then are the window objects freed. Clearing `windows_` here, not as a
// member, puts that before the icon and COM are given up.
DesktopApplication::~DesktopApplication() {
  quitting_ = true;  // closing the windows here is no quit: no shutdown hook runs
  closeWindows();
  drainWorkers();
  windows_.clear();
  if (icon_) {
    ::DestroyIcon(icon_);
  }
  if (comReady_) {
    ::CoUninitialize();
  }
}

std::string DesktopApplication::uniqueWindowID(const std::string& name) const {
  const std::string base = name.empty() ? "window" : name;
  const auto taken = [this](const std::string& id) {
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const std::unique_ptr<Window>& window) { return window->id() == id; });
  };
  // A second window named "main" becomes "main-2", the next "main-3". Closed windows stay in the
  // list, so their names stay taken.
  std::string id = base;
  for (int suffix = 2; taken(id); ++suffix) {
    id = base + "-" + std::to_string(suffix);
  }
  return id;
}

Window& DesktopApplication::createWindow(const WindowOptions& options) {
  const std::string id = uniqueWindowID(options.name);
  if (!primary()) {
    return *windows_.emplace_back(std::make_unique<InertWindow>(id));
  }
  WindowServices services;
  services.mainThread = &mainThread_;
  services.workers = &workers_;
  services.service = options_.service;
  services.assets = &assets_;
  services.webViewDataFolder = options_.webViewDataFolder;
  services.closed = [this] { windowClosed(); };
  auto window = std::make_unique<DesktopWindow>(std::move(services), options, id);
  if (icon_ && window->nativeHandle()) {
    const auto handle = static_cast<HWND>(window->nativeHandle());
    ::SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  // The list holds pointers, so the reference outlives its growth when more windows are made.
  return *windows_.emplace_back(std::move(window));
}

void DesktopApplication::windowClosed() {
  const bool anyOpen =
      std::any_of(windows_.begin(), windows_.end(), [](const std::unique_ptr<Window>& window) {
        const auto* desktop = dynamic_cast<const DesktopWindow*>(window.get());
        return desktop && !desktop->closed();
      });
  if (!anyOpen && options_.quitOnLastWindowClosed) {
    // After the window's own destruction has finished.
    mainThread_.post([this] { quit(); });
  }
}

Status DesktopApplication::run() {
  if (!primary()) {
    return instance_->handOver(Handover{arguments_, workingFolder()});
  }
  if (instance_) {
    instance_->listen([this](Handover handover) {
      mainThread_.post([this, handover = std::move(handover)] {
        // Read when the posted work runs, so a launch that comes in during shutdown is dropped.
        if (options_.onSecondLaunch && !quitting_) {
          options_.onSecondLaunch(handover.arguments, handover.workingFolder);
        }
      });
    });
  }
  if (options_.onStartup) {
    options_.onStartup();
  }
  // onStartup may already have quit; no WM_QUIT was posted then, and the loop would wait for one
  // without end.
  if (!quitting_) {
    running_ = true;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    running_ = false;
  }
  quit();  // when the loop ended some other way, the shutdown still happens once
  drainWorkers();
  // A restarted program must find the instance free.
  instance_.reset();
  if (options_.afterShutdown) {
    options_.afterShutdown();
  }
  return {};
}

void DesktopApplication::quit() {
  if (!mainThread_.isCurrent()) {
    mainThread_.post([this] { quit(); });
    return;
  }
  if (quitting_) {
    return;
  }
  // Set before the hook and the closing of windows: both may lead back to quit(), which must then
  // do nothing.
  quitting_ = true;
  if (options_.onShutdown) {
    options_.onShutdown();
  }
  closeWindows();
  if (running_) {
    ::PostQuitMessage(0);
  }
}

void DesktopApplication::closeWindows() {
  for (const std::unique_ptr<Window>& window : windows_) {
    if (auto* desktop = dynamic_cast<DesktopWindow*>(window.get())) {
      desktop->destroy();
    }
  }
}

// Blocking here would deadlock: a bound call may be waiting in invokeSync for this very thread, so
// messages go on being dispatched. The wait ends after 1 ms at the latest, because a worker that
// finishes need not send a message.
void DesktopApplication::drainWorkers() {
  while (workers_.busy()) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

void DesktopApplication::invokeSync(std::function<void()> work) {
  mainThread_.invokeSync(std::move(work));
}

void DesktopApplication::post(std::function<void()> work) {
  mainThread_.post(std::move(work));
}

std::unique_ptr<Timer> DesktopApplication::startTimer(std::chrono::milliseconds delay,
                                                      std::function<void()> fire) {
  return mainThread_.startTimer(delay, std::move(fire));
}

std::unique_ptr<Application> makeApplication(ApplicationOptions options,
                                             std::vector<std::string> arguments) {
  return std::make_unique<DesktopApplication>(std::move(options), std::move(arguments));
}

}  // namespace pembrel::shell::win
