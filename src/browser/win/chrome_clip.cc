// Chrome regions: the front end's menus, pop-ups and hovered controls are cut out of the page
// container with a window region, so that they show above the pages. A 40 ms timer on the
// container follows the pointer for hover regions, the Ctrl key and the menus' dismissal.
#include <map>
#include <memory>
#include <mutex>

#include "base/wide_text.h"
#include "browser/chrome_regions.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

// SetTimer and KillTimer must be given the same id for the container.
constexpr UINT_PTR kChromeTimerID = 0x4B4C;
constexpr UINT kChromePollMilliseconds = 40;

// The hosts whose chrome timer runs, by container: the timer reports only the window.
class ChromeTimers {
 public:
  // The map holds plain pointers and keeps no host alive: a host has to be removed before it is
  // destroyed, or a later tick would use a dead object.
  void enter(HWND container, WinHost* host) {
    const std::lock_guard lock(mutex_);
    hosts_[container] = host;
  }
  void remove(HWND container) {
    const std::lock_guard lock(mutex_);
    hosts_.erase(container);
  }
  WinHost* find(HWND container) {
    const std::lock_guard lock(mutex_);
    const auto found = hosts_.find(container);
    return found == hosts_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<HWND, WinHost*> hosts_;
};

ChromeTimers& chromeTimers() {
  static ChromeTimers timers;
  return timers;
}

void CALLBACK chromeTick(HWND container, UINT, UINT_PTR, DWORD) {
  // A timer message already queued can still arrive after KillTimer; the lookup then gives null
  // and the tick does nothing. The lock is released before pollChrome runs, so the host may enter
  // or remove entries from there.
  if (WinHost* host = chromeTimers().find(container)) {
    host->pollChrome();
  }
}

// GDI regions are deleted when they go away, unless the system took them over.
struct RegionDeleter {
  void operator()(HRGN region) const { ::DeleteObject(region); }
};
using RegionPtr = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;

pembrel::Error lastSystemError(const std::string& format) {
  return pembrel::Error::wrap(format, pembrel::Error(systemMessage(::GetLastError())));
}

RegionPtr newMaskRegion(const ChromeMask& mask) {
  const ChromePixels& r = mask.rect;
  if (mask.diameter <= 0) {
    return RegionPtr(::CreateRectRgn(r.left, r.top, r.right, r.bottom));
  }
  // CreateRoundRectRgn yields a shape one pixel short at the right and bottom compared with
  // CreateRectRgn. Without the + 1 the page would still cover the last column and row of the
  // control.
  return RegionPtr(
      ::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, mask.diameter, mask.diameter));
}

std::vector<ChromeRegion> persistentOf(const std::vector<ChromeRegion>& regions) {
  std::vector<ChromeRegion> persistent;
  for (const ChromeRegion& region : regions) {
    if (region.Persistent) {
      persistent.push_back(region);
    }
  }
  return persistent;
}

// Climbs to the top-level window, so that two child windows can be tested for belonging to the
// same one.
HWND rootOf(HWND window) {
  return window == nullptr ? nullptr : ::GetAncestor(window, GA_ROOT);
}

}  // namespace

bool WinHost::hasPersistentRegion() const {
  for (const ChromeRegion& region : chromeRegions_) {
    if (region.Persistent) {
      return true;
    }
  }
  return false;
}

Status WinHost::SetChromeRegions(const std::vector<ChromeRegion>& regions) {
  if (closed_) {
    return {};
  }
  // Checked before any state changes, so a rejected list leaves the previous regions in force.
  PEMBREL_TRY(ValidateChromeRegions(regions));
  // Has to come before chromeRegions_ is replaced. The lists are compared in order, so reordered
  // persistent regions also count as a new set.
  if (persistentOf(chromeRegions_) != persistentOf(regions)) {
    // Another set of pop-ups opened: it may be dismissed once more.
    menuDismissal_.reset();
  }
  chromeRegions_ = regions;
  if (regions.empty()) {
    stopChromeTimer();
  } else if (!chromeTimer_) {
    // Entered before the timer starts, so that a tick finds its host, and taken back if the timer
    // cannot start.
    chromeTimers().enter(container_, this);
    if (::SetTimer(container_, kChromeTimerID, kChromePollMilliseconds, chromeTick) == 0) {
      const pembrel::Error failed = lastSystemError("start browser chrome hover: %w");
      chromeTimers().remove(container_);
      return failed;
    }
    chromeTimer_ = true;
  }
  // The hook's status is held back so that a failure there does not keep the clip from being
  // applied. If both fail, the clip's error is the one returned.
  const Status hooked = updateMenuMouseHook();
  pollChrome();
  PEMBREL_TRY(applyChromeClip());
  return hooked;
}

void WinHost::stopChromeTimer() {
  if (chromeTimer_) {
    ::KillTimer(container_, kChromeTimerID);
    chromeTimer_ = false;
  }
  // Erasing a container that has no entry does nothing, so this can be called with no timer
  // running.
  chromeTimers().remove(container_);
}

bool WinHost::toWindowPoint(POINT screen, double& x, double& y) const {
  const HWND root = rootOf(::WindowFromPoint(screen));
  // A pointer over another top-level window fails here even when it lies within our bounds, so
  // covered regions do not react. `x` and `y` are written on success alone.
  if (root == nullptr || root != rootOf(parent_) || !::ScreenToClient(parent_, &screen)) {
    return false;
  }
  // Regions are kept in unscaled units: at a scale of 1.5, client pixel 300 becomes 200.
  const double s = scale();
  x = screen.x / s;
  y = screen.y / s;
  return true;
}

bool WinHost::foreground() const {
  const HWND root = rootOf(::GetForegroundWindow());
  return root != nullptr && root == rootOf(parent_);
}

void WinHost::pollChrome() {
  if (closed_) {
    return;
  }
  // Stays empty when the pointer is elsewhere, which ends any hover in setChromeHover below.
  std::vector<std::string> hovered;
  POINT cursor;
  double x = 0;
  double y = 0;
  if (::GetCursorPos(&cursor) && toWindowPoint(cursor, x, y)) {
    for (const ChromeRegion& region : chromeRegions_) {
      // The right and bottom edges are excluded: X = 10 with Width = 20 covers 10 up to but not
      // including 30, so two regions side by side never both match.
      if (x >= region.X && x < region.X + region.Width && y >= region.Y &&
          y < region.Y + region.Height) {
        hovered.push_back(region.ID);
      }
    }
  }
  setChromeHover(std::move(hovered));

  const bool inFront = foreground();
  menuDismissal_.trackActivation(inFront, hasPersistentRegion());
  // The high bit means that the key is down now. Ctrl counts just while our window is in front, so
  // switching away with the key held emits "ctrl-up" at the next poll.
  const bool ctrl = inFront && (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  if (ctrl != ctrlHeld_) {
    ctrlHeld_ = ctrl;
    emit(tabEvent(ctrl ? "ctrl-down" : "ctrl-up"));
  }
  flushChromeMenuDismiss();
}

void WinHost::setChromeHover(std::vector<std::string> hovered) {
  // The ids come in the order of chromeRegions_, so a plain comparison is enough. Without this
  // return an event would go out on each timer tick.
  if (hovered == chromeHovered_) {
    return;
  }
  // Stored before the clip is applied, because applyChromeClip reads it to choose the regions. It
  // is a copy, as the event takes the list itself.
  chromeHovered_ = hovered;
  (void)applyChromeClip();
  Event event = tabEvent("chrome-hover");
  event.Regions = std::move(hovered);
  emit(event);
}

Status WinHost::applyChromeClip() {
  if (container_ == nullptr) {
    return {};
  }
  const double s = scale();
  std::vector<ChromeMask> masks;
  // A hidden container collects no masks and so takes the restore path below.
  if (visible_) {
    for (const ChromeRegion& region : chromeRegions_) {
      const bool hovered = std::find(chromeHovered_.begin(), chromeHovered_.end(), region.ID) !=
                           chromeHovered_.end();
      // Persistent and overlay regions are cut out at all times, the others while the pointer is
      // over them.
      if (region.Persistent || region.Overlay || hovered) {
        if (std::optional<ChromeMask> mask = chromeClipMask(bounds_, region, s)) {
          masks.push_back(*mask);
        }
      }
    }
  }
  if (masks.empty()) {
    // Skips the call when no clip is set. The flag is cleared after success, so a failed restore
    // is tried again next time.
    if (chromeClipped_) {
      if (::SetWindowRgn(container_, nullptr, TRUE) == 0) {
        return lastSystemError("restore browser region: %w");
      }
      chromeClipped_ = false;
    }
    return {};
  }
  // Starts from the whole container in pixels, with its own corner as origin, and subtracts the
  // masks. Bounds of 800 by 600 at a scale of 1.25 give 1000 by 750.
  RegionPtr base(::CreateRectRgn(0, 0, toPixels(bounds_.Width * s), toPixels(bounds_.Height * s)));
  if (!base) {
    return lastSystemError("create browser region: %w");
  }
  for (const ChromeMask& mask : masks) {
    const RegionPtr cut = newMaskRegion(mask);
    if (!cut) {
      return lastSystemError("create browser chrome region: %w");
    }
    // `base` is both source and target, so the cuts add up, and overlapping masks do no harm.
    if (::CombineRgn(base.get(), base.get(), cut.get(), RGN_DIFF) == ERROR) {
      return lastSystemError("clip browser chrome region: %w");
    }
  }
  // Ownership passes to the system when this succeeds. On failure `base` still owns the region and
  // deletes it on return.
  if (::SetWindowRgn(container_, base.get(), TRUE) == 0) {
    return lastSystemError("apply browser chrome region: %w");
  }
  (void)base.release();  // the system owns the region now
  chromeClipped_ = true;
  return {};
}

}  // namespace pembrel::browser::win
