/*
 * Runs closures and one-shot timers on the thread that created the object, with a message-only
 * window as the wake-up. A post puts its closure in a mutex-guarded deque and keeps at most one
 * wake-up message pending, whose handler takes everything queued so far. Timers sit in a map used
 * without the lock, so they belong to the owning thread alone. Timer handles hold the queue weakly
 * and may outlive the object.
 */
#include "shell/win/main_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace pembrel::shell::win {

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"PembrelMainThread";

LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void registerClass() {
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &queueProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

// The pending work, the timers and the window whose messages run them.
struct MainThread::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> work;  // guarded by mutex
  bool signalled = false;                  // a kRunPosted is on its way; guarded by mutex
  HWND window = nullptr;
  // Main thread only.
  std::map<UINT_PTR, std::function<void()>> timers;
  UINT_PTR nextTimer = 1;

  // Runs the work that was queued when the round began; work posted meanwhile gets a round of
  // its own, so input and painting run in between.
  void runPosted() {
    std::deque<std::function<void()>> batch;
    {
      // The flag is cleared in the same locked step as the swap, so a later post sends a new
      // message. The lock is released before any item runs, which lets an item call post itself.
      std::lock_guard lock(mutex);
      batch.swap(work);
      signalled = false;
    }
    for (std::function<void()>& item : batch) {
      item();
    }
  }

  // Makes a repeating Win32 timer one-shot by killing it on its first tick.
  void fireTimer(UINT_PTR id) {
    ::KillTimer(window, id);
    // A WM_TIMER may still be queued after its timer was stopped; its id is then gone and nothing
    // runs.
    const auto found = timers.find(id);
    if (found == timers.end()) {
      return;
    }
    // Moved out first: the work may stop or destroy its own timer.
    std::function<void()> fire = std::move(found->second);
    timers.erase(found);
    fire();
  }

  void stopTimer(UINT_PTR id) {
    // Nothing is erased when the timer has already fired or been stopped, so stopping twice is
    // harmless.
    if (timers.erase(id) > 0) {
      ::KillTimer(window, id);
    }
  }
};

namespace {

LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* queue = reinterpret_cast<MainThread::Queue*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer is null while the window is being created and after the destructor has cleared it.
  if (queue != nullptr) {
    if (message == kRunPosted) {
      queue->runPosted();
      return 0;
    }
    if (message == WM_TIMER) {
      queue->fireTimer(wParam);
      return 0;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class WindowTimer : public Timer {
 public:
  WindowTimer(std::weak_ptr<MainThread::Queue> queue, UINT_PTR id)
      : queue_(std::move(queue)), id_(id) {}
  ~WindowTimer() override { stop(); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  void stop() override {
    if (const std::shared_ptr<MainThread::Queue> queue = queue_.lock()) {
      queue->stopTimer(id_);
    }
  }

 private:
  std::weak_ptr<MainThread::Queue> queue_;
  UINT_PTR id_;
};

}  // namespace

MainThread::MainThread() : owner_(std::this_thread::get_id()), queue_(std::make_shared<Queue>()) {
  registerClass();
  queue_->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(queue_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue_.get()));
}

// Detaches the queue from the window before tearing it down; work still queued is discarded
// without running.
MainThread::~MainThread() {
  ::SetWindowLongPtrW(queue_->window, GWLP_USERDATA, 0);
  for (const auto& [id, fire] : queue_->timers) {
    ::KillTimer(queue_->window, id);
  }
  queue_->timers.clear();
  ::DestroyWindow(queue_->window);
  std::lock_guard lock(queue_->mutex);
  queue_->work.clear();
}

void MainThread::post(std::function<void()> work) {
  std::lock_guard lock(queue_->mutex);
  queue_->work.push_back(std::move(work));
  // Three posts before the next dispatch give one message and one round of three items. If
  // PostMessageW fails, the flag stays false and the next post tries again.
  if (!queue_->signalled) {
    queue_->signalled = ::PostMessageW(queue_->window, kRunPosted, 0, 0) != 0;
  }
}

void MainThread::invokeSync(std::function<void()> work) {
  if (isCurrent()) {
    work();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  // `work` can be captured by reference because the caller stays blocked until it has run. `done`
  // is shared by value: the waiter may return while this closure is still finishing with the
  // mutex.
  post([&work, done] {
    work();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->signal.notify_all();
  });
  std::unique_lock lock(done->mutex);
  done->signal.wait(lock, [&] { return done->done; });
}

std::unique_ptr<Timer> MainThread::startTimer(std::chrono::milliseconds delay,
                                              std::function<void()> fire) {
  // Ids are not reused, so a late tick cannot hit a newer timer. A delay of 0 becomes 10 ms.
  const UINT_PTR id = queue_->nextTimer++;
  // USER_TIMER_MINIMUM is 10 ms; a longer delay than a UINT holds is clamped.
  const auto milliseconds = static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(
      delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  queue_->timers.emplace(id, std::move(fire));
  ::SetTimer(queue_->window, id, milliseconds, nullptr);
  return std::make_unique<WindowTimer>(queue_, id);
}

}  // namespace pembrel::shell::win
