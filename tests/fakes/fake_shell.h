#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace pembrel::fakes {

class FakeShell;

// A window that records what the controller does with it and lets the test fire its events.
class FakeWindow : public shell::Window {
 public:
  FakeWindow(FakeShell& shell, std::string id, shell::WindowOptions options);

  // --- What the test drives ---
  void fire(shell::WindowEvent event);
  void ready() { fire(shell::WindowEvent::Ready); }
  // The user resizes the window (outer size); fires Resized.
  void resize(int width, int height);

  // --- What the test reads ---
  const shell::WindowOptions options;
  bool open = true;
  bool visible = false;
  bool maximised = false;
  bool minimised = false;
  bool fullscreen = false;
  bool alwaysOnTop = false;
  std::string title;
  std::string url;
  shell::Size outer;
  int shows = 0;
  int restores = 0;
  int focuses = 0;
  int frontEndFocuses = 0;  // times the keyboard was given to the front end's own view
  std::vector<std::pair<std::string, Json>> events;  // sent to the front end, in order
  // When set, receives the events instead of `events` (benchmarks keep no history).
  std::function<void(const std::string&, const Json&)> sink;
  std::string folderAnswer;               // what the folder dialog answers
  std::string fileAnswer;                 // what the file dialog answers
  std::optional<Error> dialogFailure;     // when set, both dialogs fail with it
  std::vector<std::string> dialogTitles;  // the title of every dialog shown, in order

  // The data of the last event with this name, or null.
  Json last(const std::string& name) const;
  size_t count(const std::string& name) const;
  // The state the front end holds after every "browser:state" so far, put together as the
  // front end's runtime does; null when a message did not follow on from the one before.
  Json lastState() const;

  // --- shell::Window ---
  const std::string& id() const override { return id_; }
  shell::NativeWindow nativeHandle() const override;
  void show() override;
  void restore() override;
  void focus() override;
  void focusFrontEnd() override { ++frontEndFocuses; }
  void minimise() override;
  void toggleMaximise() override;
  void toggleFullscreen() override;
  void close() override;
  void setTitle(const std::string& text) override { title = text; }
  void setSize(int width, int height) override { outer = {width, height}; }
  void setAlwaysOnTop(bool onTop) override { alwaysOnTop = onTop; }
  void setUrl(const std::string& address) override { url = address; }
  shell::Size size() const override { return outer; }
  bool isMaximised() const override { return maximised; }
  bool isMinimised() const override { return minimised; }
  bool isFullscreen() const override { return fullscreen; }
  bool isVisible() const override { return visible; }
  void on(shell::WindowEvent event, std::function<void()> handler) override;
  void setClosingHook(std::function<void()> hook) override { closingHook_ = std::move(hook); }
  void emit(const std::string& name, const Json& data) override;
  Result<std::string> chooseFolder(const std::string& title) override;
  Result<std::string> chooseFile(const std::string& title,
                                 const std::vector<shell::FileFilter>& filters) override;

 private:
  FakeShell& shell_;
  std::string id_;
  std::multimap<shell::WindowEvent, std::function<void()>> handlers_;
  std::function<void()> closingHook_;
};

// A shell whose main thread is the test's thread and whose clock only the test moves: posted
// work runs when the test pumps the loop, timers fire when the test advances the clock.
class FakeShell : public shell::Application {
 public:
  explicit FakeShell(shell::ApplicationOptions options = {});
  ~FakeShell() override;

  shell::ApplicationOptions options;

  // --- What the test drives ---
  // Runs posted work until there is none.
  void runPending();
  // Moves the clock, firing due timers in order and running the work they post.
  void advance(std::chrono::milliseconds by);
  // Runs `work` on a thread of its own, as the shell runs bound methods, while this thread
  // serves as the main thread; returns once the work is done.
  void callFromWorker(const std::function<void()>& work);
  // A second launch of the program with these arguments.
  void secondLaunch(std::vector<std::string> arguments);
  // What run() does between start-up and the end of the loop.
  std::function<void(FakeShell&)> onRun;

  // --- What the test reads ---
  std::chrono::milliseconds now{0};
  std::vector<std::unique_ptr<FakeWindow>> windows;  // every window made, closed ones too
  bool quitting = false;
  size_t activeTimers() const;

  FakeWindow& window(size_t index) { return *windows.at(index); }
  // Called by a window that closed.
  void windowClosed();

  // --- shell::Application ---
  shell::Window& createWindow(const shell::WindowOptions& windowOptions) override;
  Status run() override;
  void quit() override;
  void invokeSync(std::function<void()> work) override;
  void post(std::function<void()> work) override;
  std::unique_ptr<shell::Timer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> fire) override;

 private:
  struct PendingTimer {
    std::chrono::milliseconds due;
    std::uint64_t order;
    std::function<void()> fire;
    bool active = true;
  };
  class FakeTimer;

  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
  std::optional<std::function<void()>> takePosted();

  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::shared_ptr<PendingTimer>> timers_;
  std::uint64_t timerOrder_ = 0;
  int nextWindow_ = 1;
};

}  // namespace pembrel::fakes
