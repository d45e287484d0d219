// Menu dismissal: page views are separate windows, so the front end never sees a click into a
// page while its menus are open. A low-level mouse hook, one per thread and shared by the
// thread's hosts, notes every button press; the chrome poll sends the "menu-dismiss" event.
#include <map>
#include <mutex>
#include <set>

#include "base/wide_text.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

struct MenuMouseHook {
  HHOOK handle = nullptr;
  std::set<WinHost*> hosts;
};

// The hooks by thread. The hook procedure runs on the thread that installed it.
class MenuMouseHooks {
 public:
  MenuMouseHook* find(DWORD thread) {
    const std::lock_guard lock(mutex_);
    const auto found = hooks_.find(thread);
    return found == hooks_.end() ? nullptr : &found->second;
  }
  MenuMouseHook& enter(DWORD thread, HHOOK handle) {
    const std::lock_guard lock(mutex_);
    MenuMouseHook& hook = hooks_[thread];
    hook.handle = handle;
    return hook;
  }
  void remove(DWORD thread) {
    const std::lock_guard lock(mutex_);
    hooks_.erase(thread);
  }

 private:
  std::mutex mutex_;
  std::map<DWORD, MenuMouseHook> hooks_;
};

MenuMouseHooks& menuMouseHooks() {
  static MenuMouseHooks hooks;
  return hooks;
}

bool isButtonDown(WPARAM message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

LRESULT CALLBACK menuMouseProc(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && isButtonDown(message) && data != 0) {
    if (MenuMouseHook* hook = menuMouseHooks().find(::GetCurrentThreadId())) {
      const POINT point = reinterpret_cast<const MSLLHOOKSTRUCT*>(data)->pt;
      // A host may leave the set while it is told (its menus get dismissed).
      const std::set<WinHost*> hosts = hook->hosts;
      for (WinHost* host : hosts) {
        host->noteMenuMouseDown(point);
      }
    }
  }
  // The click always goes on: the hook only watches.
  return ::CallNextHookEx(nullptr, code, message, data);
}

pembrel::Error lastSystemError(const std::string& format) {
  return pembrel::Error::wrap(format, pembrel::Error(systemMessage(::GetLastError())));
}

}  // namespace

Status WinHost::updateMenuMouseHook() {
  if (!menuDismissal_.armed(hasPersistentRegion()) || closed_) {
    stopMenuMouseHook();
    return {};
  }
  if (menuHooked_) {
    return {};
  }
  const DWORD thread = ::GetCurrentThreadId();
  MenuMouseHook* hook = menuMouseHooks().find(thread);
  if (hook == nullptr) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &module)) {
      return lastSystemError("find browser module: %w");
    }
    const HHOOK handle = ::SetWindowsHookExW(WH_MOUSE_LL, menuMouseProc, module, 0);
    if (handle == nullptr) {
      return lastSystemError("observe browser popup clicks: %w");
    }
    hook = &menuMouseHooks().enter(thread, handle);
  }
  hook->hosts.insert(this);
  menuHooked_ = true;
  return {};
}

void WinHost::stopMenuMouseHook() {
  if (!menuHooked_) {
    return;
  }
  menuHooked_ = false;
  const DWORD thread = ::GetCurrentThreadId();
  MenuMouseHook* hook = menuMouseHooks().find(thread);
  if (hook == nullptr) {
    return;
  }
  hook->hosts.erase(this);
  if (hook->hosts.empty()) {
    const HHOOK handle = hook->handle;
    menuMouseHooks().remove(thread);
    ::UnhookWindowsHookEx(handle);
  }
}

void WinHost::noteMenuMouseDown(POINT screen) {
  const bool popupsOpen = hasPersistentRegion();
  if (closed_ || !menuDismissal_.armed(popupsOpen)) {
    return;
  }
  double x = 0;
  double y = 0;
  // A click on another application or another window never belongs to the front end.
  const bool belongs = toWindowPoint(screen, x, y) &&
                       menuClickBelongsToShell(visible_, bounds_, chromeRegions_, x, y);
  menuDismissal_.noteClick(belongs, popupsOpen);
}

void WinHost::flushChromeMenuDismiss() {
  if (closed_ || !menuDismissal_.takeDismissal()) {
    return;
  }
  stopMenuMouseHook();
  emit(tabEvent("menu-dismiss"));
}

}  // namespace pembrel::browser::win
