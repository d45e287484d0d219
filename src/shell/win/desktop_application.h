#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/asset_server.h"
#include "shell/shell.h"
#include "shell/win/main_thread.h"
#include "shell/win/single_instance.h"
#include "shell/worker_pool.h"

namespace pembrel::shell::win {

// The desktop application shell on Win32 and WebView2. Made on the thread that runs its loop,
// which becomes the user-interface thread: its COM apartment is single-threaded.
class DesktopApplication : public Application {
 public:
  // `arguments` (without the program path) are what a later launch hands to the running
  // instance.
  DesktopApplication(ApplicationOptions options, std::vector<std::string> arguments);
  ~DesktopApplication() override;
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  Window& createWindow(const WindowOptions& options) override;
  Status run() override;
  void quit() override;
  void invokeSync(std::function<void()> work) override;
  void post(std::function<void()> work) override;
  std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                    std::function<void()> fire) override;

  // False when another process runs with the same identifier: run() hands over and returns.
  bool primary() const { return !instance_ || instance_->primary(); }

 private:
  std::string uniqueWindowID(const std::string& name) const;
  void windowClosed();
  void closeWindows();
  // Lets bound-method calls still running finish; they may need the main thread.
  void drainWorkers();

  ApplicationOptions options_;
  std::vector<std::string> arguments_;
  bool comReady_ = false;
  MainThread mainThread_;
  std::unique_ptr<SingleInstance> instance_;
  AssetServer assets_;
  WorkerPool workers_;
  HICON icon_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  bool running_ = false;
  bool quitting_ = false;
};

// The shell for the process entry.
std::unique_ptr<Application> makeApplication(ApplicationOptions options,
                                             std::vector<std::string> arguments);

}  // namespace pembrel::shell::win
