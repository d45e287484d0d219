#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/single_instance.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace pembrel::shell::gtk {

// Answers the data store the front end's views should use, or none for one of their own under
// the options' web-view data folder. Sharing the pages' store means one network process serves
// both: WebKitGTK starts one per data store.
using FrontEndData = std::function<GObjectPtr<WebKitWebsiteDataManager>()>;

// The desktop application shell on GTK 3 and WebKitGTK. Made on the main thread after GTK has
// been initialised; that thread runs its loop.
class DesktopApplication : public Application {
 public:
  // `arguments` (without the program path) are what a later launch hands to the running
  // instance. `instanceFolder` replaces the user's runtime folder for the single-instance
  // socket (tests). `frontEndData` is asked once, and only when this is the running instance.
  DesktopApplication(ApplicationOptions options, std::vector<std::string> arguments,
                     std::optional<std::filesystem::path> instanceFolder = std::nullopt,
                     const FrontEndData& frontEndData = {});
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
  MainThread mainThread_;
  std::unique_ptr<SingleInstance> instance_;
  AssetScheme scheme_;
  GObjectPtr<WebKitWebContext> context_;
  WorkerPool workers_;
  std::vector<std::unique_ptr<Window>> windows_;
  GMainLoop* loop_ = nullptr;
  bool quitting_ = false;
};

// The shell for the process entry. GTK must have been initialised.
std::unique_ptr<Application> makeApplication(ApplicationOptions options,
                                             std::vector<std::string> arguments,
                                             const FrontEndData& frontEndData = {});

}  // namespace pembrel::shell::gtk
