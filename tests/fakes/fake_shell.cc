/*
 * Simulates an application and its windows without a real event loop. Posted work waits in one
 * queue until runPending, advance or callFromWorker drains it, and a timer fires only when advance
 * moves the clock to its due time. A closing window reports back to the shell, which quits once no
 * window is open if its options ask for that. The mutex covers the queue, because worker threads
 * post to it; the windows, timers and clock have no lock and belong on the main thread.
 */
#include "fakes/fake_shell.h"

#include <algorithm>

namespace pembrel::fakes {

// --- FakeWindow ---

FakeWindow::FakeWindow(FakeShell& shell, std::string id, shell::WindowOptions windowOptions)
    : options(std::move(windowOptions)), shell_(shell), id_(std::move(id)) {
  // Read from the member, because the constructor's parameter has already been moved into it.
  visible = !options.hidden;
  maximised = options.maximised;
  alwaysOnTop = options.alwaysOnTop;
  title = options.title;
  url = options.url;
  outer = {options.width, options.height};
}

void FakeWindow::fire(shell::WindowEvent event) {
  const auto [first, last] = handlers_.equal_range(event);
  // Runs a copy, because a handler may close the window, which clears `handlers_` and would
  // invalidate the iterators. The handlers left in the copy still run after such a close.
  std::vector<std::function<void()>> handlers;
  for (auto it = first; it != last; ++it) {
    handlers.push_back(it->second);
  }
  for (const auto& handler : handlers) {
    handler();
  }
}

void FakeWindow::resize(int width, int height) {
  outer = {width, height};
  fire(shell::WindowEvent::Resized);
}

Json FakeWindow::last(const std::string& name) const {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->first == name) {
      return it->second;
    }
  }
  return Json();
}

// Replays the messages in order. A message with "state" replaces everything, while one without it
// is a change that applies only if its "base" equals the previous "publication": after publication
// 5, a change needs base 5.
Json FakeWindow::lastState() const {
  Json state;
  Json::number_unsigned_t publication = 0;
  for (const auto& [name, data] : events) {
    if (name != "browser:state") {
      continue;
    }
    if (!data.contains("publication")) {
      state = data;  // a whole state sent as it is
      continue;
    }
    if (data.contains("state")) {
      // The "base" key is tested before it is read, since indexing a const Json with a missing key
      // is not allowed.
      state = data["state"];
    } else if (state.is_null() || !data.contains("base") || data["base"] != publication) {
      return nullptr;
    } else {
      if (const auto set = data.find("set"); set != data.end()) {
        for (auto member = set->begin(); member != set->end(); ++member) {
          // Null means removal here, so a change cannot set a member to null.
          if (member->is_null()) {
            state.erase(member.key());
          } else {
            state[member.key()] = *member;
          }
        }
      }
      // Splices come after "set", so they edit lists as "set" left them.
      if (const auto splice = data.find("splice"); splice != data.end()) {
        for (auto member = splice->begin(); member != splice->end(); ++member) {
          Json& list = state[member.key()];
          // An edit is [index, number to remove, items to insert]. [1, 2, ["x"]] turns [a, b, c,
          // d] into [a, x, d]. Each index counts in the list as the previous edit left it.
          for (const Json& edit : *member) {
            const auto at = list.begin() + edit[0].get<std::ptrdiff_t>();
            const auto end = list.erase(at, at + edit[1].get<std::ptrdiff_t>());
            list.insert(end, edit[2].begin(), edit[2].end());
          }
        }
      }
    }
    publication = data["publication"].get<Json::number_unsigned_t>();
  }
  return state;
}

size_t FakeWindow::count(const std::string& name) const {
  return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                           [&](const auto& event) { return event.first == name; }));
}

shell::NativeWindow FakeWindow::nativeHandle() const {
  return const_cast<FakeWindow*>(this);
}

void FakeWindow::show() {
  visible = true;
  ++shows;
}

void FakeWindow::restore() {
  minimised = false;
  ++restores;
}

void FakeWindow::focus() {
  ++focuses;
}

void FakeWindow::minimise() {
  minimised = true;
}

void FakeWindow::toggleMaximise() {
  // Flipped before firing, so handlers that ask isMaximised see the new state.
  maximised = !maximised;
  fire(maximised ? shell::WindowEvent::Maximised : shell::WindowEvent::Unmaximised);
}

void FakeWindow::toggleFullscreen() {
  fullscreen = !fullscreen;
  fire(fullscreen ? shell::WindowEvent::Fullscreen : shell::WindowEvent::Unfullscreen);
}

void FakeWindow::close() {
  if (!open) {
    return;
  }
  // The hook runs while the window still counts as open and its handlers are still attached.
  if (closingHook_) {
    closingHook_();
  }
  open = false;
  visible = false;
  handlers_.clear();
  closingHook_ = nullptr;
  // Must follow `open = false`, or the shell would still count this window as open and not quit
  // after the last one.
  shell_.windowClosed();
}

void FakeWindow::on(shell::WindowEvent event, std::function<void()> handler) {
  handlers_.emplace(event, std::move(handler));
}

void FakeWindow::emit(const std::string& name, const Json& data) {
  if (sink) {
    sink(name, data);
  } else {
    events.emplace_back(name, data);
  }
}

Result<std::string> FakeWindow::chooseFolder(const std::string& dialogTitle) {
  dialogTitles.push_back(dialogTitle);
  if (dialogFailure) {
    return *dialogFailure;
  }
  return folderAnswer;
}

Result<std::string> FakeWindow::chooseFile(const std::string& dialogTitle,
                                           const std::vector<shell::FileFilter>&) {
  dialogTitles.push_back(dialogTitle);
  if (dialogFailure) {
    return *dialogFailure;
  }
  return fileAnswer;
}

// --- FakeShell ---

class FakeShell::FakeTimer : public shell::Timer {
 public:
  explicit FakeTimer(std::shared_ptr<PendingTimer> pending) : pending_(std::move(pending)) {}
  // Dropping the handle cancels the timer, so the caller has to keep it for as long as the timer
  // should run.
  ~FakeTimer() override { stop(); }
  // Only marks the shared entry; advance removes it from the shell's list later.
  void stop() override { pending_->active = false; }

 private:
  std::shared_ptr<PendingTimer> pending_;
};

FakeShell::FakeShell(shell::ApplicationOptions applicationOptions)
    : options(std::move(applicationOptions)), mainThread_(std::this_thread::get_id()) {}

FakeShell::~FakeShell() = default;

std::optional<std::function<void()>> FakeShell::takePosted() {
  std::lock_guard lock(mutex_);
  if (posted_.empty()) {
    return std::nullopt;
  }
  // Taken out under the lock but run by the caller without it, so the work can itself call post.
  std::function<void()> work = std::move(posted_.front());
  posted_.pop_front();
  return work;
}

void FakeShell::runPending() {
  while (std::optional<std::function<void()>> work = takePosted()) {
    (*work)();
  }
}

// Steps from one due time to the next instead of jumping. From 0 with timers due at 10 and 30,
// advance(20) fires the first with the clock at 10 and ends at 20. A 5 ms timer started by that
// first one is due at 15 and fires too.
void FakeShell::advance(std::chrono::milliseconds by) {
  const std::chrono::milliseconds until = now + by;
  runPending();
  for (;;) {
    std::erase_if(timers_, [](const auto& timer) { return !timer->active; });
    const auto next =
        std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
          // Timers due at the same moment fire in the order they were started.
          return std::pair(a->due, a->order) < std::pair(b->due, b->order);
        });
    if (next == timers_.end() || (*next)->due > until) {
      break;
    }
    // Holds its own reference, because firing may start a timer, and growing `timers_` invalidates
    // `next`.
    const std::shared_ptr<PendingTimer> due = *next;
    now = due->due;
    due->active = false;
    due->fire();
    runPending();
  }
  now = until;
}

size_t FakeShell::activeTimers() const {
  return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                           [](const auto& timer) { return timer->active; }));
}

// Keeps pumping while the worker runs, because a worker inside invokeSync waits for this thread to
// run its work; a plain join would deadlock.
void FakeShell::callFromWorker(const std::function<void()>& work) {
  bool done = false;
  std::thread worker([&] {
    work();
    std::lock_guard lock(mutex_);
    done = true;
    wake_.notify_all();
  });
  for (;;) {
    runPending();
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return done || !posted_.empty(); });
    if (done && posted_.empty()) {
      break;
    }
  }
  worker.join();
  runPending();
}

void FakeShell::secondLaunch(std::vector<std::string> arguments) {
  if (options.onSecondLaunch) {
    options.onSecondLaunch(std::move(arguments), "/");
  }
}

void FakeShell::windowClosed() {
  // Closed windows stay in the list, so their flags are checked rather than the list's size.
  const bool anyOpen =
      std::any_of(windows.begin(), windows.end(), [](const auto& window) { return window->open; });
  if (!anyOpen && options.quitOnLastWindowClosed) {
    quit();
  }
}

shell::Window& FakeShell::createWindow(const shell::WindowOptions& windowOptions) {
  windows.push_back(std::make_unique<FakeWindow>(*this, "window-" + std::to_string(nextWindow_++),
                                                 windowOptions));
  return *windows.back();
}

Status FakeShell::run() {
  if (options.onStartup) {
    options.onStartup();
  }
  if (onRun) {
    onRun(*this);
  }
  if (!quitting) {
    quit();
  }
  if (options.afterShutdown) {
    options.afterShutdown();
  }
  return {};
}

void FakeShell::quit() {
  if (quitting) {
    return;
  }
  // Set before the callback, so a quit from inside onShutdown, or from a window closed there,
  // returns at once.
  quitting = true;
  if (options.onShutdown) {
    options.onShutdown();
  }
}

void FakeShell::invokeSync(std::function<void()> work) {
  // Queuing here would block forever, since the main thread is the one that drains the queue.
  if (onMainThread()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  post([&] {
    work();
    // Held through the notification, so the waiting caller cannot return and destroy the local
    // condition variable while it is still in use.
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_all();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

void FakeShell::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(work));
  wake_.notify_all();
}

std::unique_ptr<shell::Timer> FakeShell::startTimer(std::chrono::milliseconds delay,
                                                    std::function<void()> fire) {
  // The due time is absolute: a delay of 50 started at 100 is due at 150. The list and the
  // returned handle share the entry.
  auto pending =
      std::make_shared<PendingTimer>(PendingTimer{now + delay, timerOrder_++, std::move(fire)});
  timers_.push_back(pending);
  return std::make_unique<FakeTimer>(std::move(pending));
}

}  // namespace pembrel::fakes
