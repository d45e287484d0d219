/*
 * Runs the program from the single-instance claim to the last shutdown hook. The constructor
 * settles whether this process is the primary one; if not, windows are inert and run() only hands
 * its arguments to the running instance. Otherwise run() listens for later launches, calls the
 * startup hook and stays in the GLib loop until quit(), a signal or the last window's closing ends
 * it. Shutdown then goes in a fixed order: the shutdown hook, the windows, the workers, the
 * instance claim, the final hook. Work arriving from other threads is posted to the main thread
 * before it touches this state.
 */
#include "shell/gtk/desktop_application.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "shell/gtk/desktop_window.h"
#include "shell/inert_window.h"
#include "shell/log.h"

namespace pembrel::shell::gtk {

namespace {

// Enough for several calls that wait (an engine answer, a download) while the quick ones go on.
constexpr std::size_t kWorkers = 8;

// Data that cannot be decoded leaves GTK's default icon as it was. The loader owns the pixbuf, and
// GTK takes a reference of its own before the loader goes.
void setDefaultIcon(const std::string& png) {
  if (png.empty()) {
    return;
  }
  GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new());
  const bool loaded =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (GdkPixbuf* icon = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr) {
    gtk_window_set_default_icon(icon);
  }
}

// The front end's views keep their data (storage, caches) in `shared` when it is given, else in
// `folder`, or nothing on disk when there is none.
GObjectPtr<WebKitWebContext> frontEndContext(const FrontEndData& shared,
                                             const std::filesystem::path& folder) {
  if (GObjectPtr<WebKitWebsiteDataManager> data = shared ? shared() : nullptr) {
    return adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  }
  if (folder.empty()) {
    return adopt(webkit_web_context_new_ephemeral());
  }
  // The mode applies only to folders created here, which then open to this user alone; an existing
  // folder keeps its permissions.
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string cache = (folder / "Cache").string();
  GObjectPtr<WebKitWebsiteDataManager> data = adopt(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", folder.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  return adopt(webkit_web_context_new_with_website_data_manager(data.get()));
}

std::string workingFolder() {
  // The error_code overload does not throw when the working folder has been deleted; the caller
  // gets an empty string instead.
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : current.string();
}

}  // namespace

// scheme_ reads options_, which works because members are built in the order the class declares
// them. That order also destroys the windows and context_ before scheme_, whose address the
// context holds.
DesktopApplication::DesktopApplication(ApplicationOptions options,
                                       std::vector<std::string> arguments,
                                       std::optional<std::filesystem::path> instanceFolder,
                                       const FrontEndData& frontEndData)
    : options_(std::move(options)),
      arguments_(std::move(arguments)),
      scheme_(options_.handler, options_.files),
      workers_(kWorkers) {
  // Without an identifier nothing is claimed and instance_ stays null, which primary() reads as
  // true. A failed claim ends the same way, so such a process opens its windows normally.
  if (!options_.instanceID.empty()) {
    Result<std::filesystem::path> folder =
        instanceFolder ? Result<std::filesystem::path>(*instanceFolder) : gtk::instanceFolder();
    Result<std::unique_ptr<SingleInstance>> claimed =
        folder ? SingleInstance::claim(folder.value(), options_.instanceID)
               : Result<std::unique_ptr<SingleInstance>>(folder.error());
    if (claimed) {
      instance_ = std::move(claimed.value());
    } else {
      // Better two windows than none.
      logWarning("Running without the single-instance check: " + claimed.error().message());
    }
  }
  if (!primary()) {
    return;  // a later launch opens nothing
  }
  if (!options_.name.empty() && !g_get_application_name()) {
    g_set_application_name(options_.name.c_str());
  }
  setDefaultIcon(options_.icon);
  // No cache model is chosen here: the engine keeps one for the whole process, pages included.
  context_ = frontEndContext(frontEndData, options_.webViewDataFolder);
  scheme_.registerOn(context_.get());
}

// Matters most when run() was never called. Windows go first, then calls still in the pool finish
// while mainThread_ and the other members they may need exist.
DesktopApplication::~DesktopApplication() {
  closeWindows();
  drainWorkers();
  if (loop_) {
    g_main_loop_unref(loop_);
  }
}

// Adds the first free number from 2 on: with "main" and "main-2" taken, "main" becomes "main-3".
// Closed windows stay in windows_, so their identifiers are not given out again.
std::string DesktopApplication::uniqueWindowID(const std::string& name) const {
  const std::string base = name.empty() ? "window" : name;
  const auto taken = [this](const std::string& id) {
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const std::unique_ptr<Window>& window) { return window->id() == id; });
  };
  std::string id = base;
  for (int suffix = 2; taken(id); ++suffix) {
    id = base + "-" + std::to_string(suffix);
  }
  return id;
}

// The returned reference stays valid as more windows are added, because the vector moves its
// pointers and not the windows themselves.
Window& DesktopApplication::createWindow(const WindowOptions& options) {
  const std::string id = uniqueWindowID(options.name);
  if (!primary()) {
    return *windows_.emplace_back(std::make_unique<InertWindow>(id));
  }
  WindowServices services;
  services.mainThread = &mainThread_;
  services.workers = &workers_;
  services.service = options_.service;
  services.frontEndContext = context_.get();
  services.closed = [this] { windowClosed(); };
  return *windows_.emplace_back(std::make_unique<DesktopWindow>(std::move(services), options, id));
}

// Runs inside a window's destroy handler, after that window has dropped its GTK pointers. Inert
// windows fail the cast and do not count as open.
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
    Handover handover{arguments_, workingFolder()};
    return instance_->handOver(handover);
  }
  if (instance_) {
    instance_->listen(
        [this](Handover handover) {
          // The hook runs from the main loop, and quitting_ is looked at only then, so a launch
          // that arrives during shutdown is dropped.
          mainThread_.post([this, handover = std::move(handover)] {
            if (options_.onSecondLaunch && !quitting_) {
              options_.onSecondLaunch(handover.arguments, handover.workingFolder);
            }
          });
        },
        ::getuid());
  }
  if (options_.onStartup) {
    options_.onStartup();
  }
  // The startup hook may already have called quit(). With loop_ still null there was nothing to
  // stop then, so entering the loop now would leave it running with no one to end it.
  if (!quitting_) {
    // Logging out or a terminal's interrupt ends the browser the orderly way, saving first.
    std::vector<guint> signalSources;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
      // GLib calls this from the main loop and not inside the signal handler, so quit() is free to
      // allocate, run hooks and destroy widgets.
      signalSources.push_back(g_unix_signal_add(
          number,
          [](gpointer self) -> gboolean {
            static_cast<DesktopApplication*>(self)->quit();
            // Keeping the source means a repeated signal ends up in quit() again, where it does
            // nothing, and the identifier is still valid for g_source_remove below.
            return G_SOURCE_CONTINUE;
          },
          this));
    }
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    for (const guint source : signalSources) {
      g_source_remove(source);
    }
  }
  quit();  // when the loop ended some other way, the shutdown still happens once
  // Has to come before the instance is released and the final hook runs, so that no bound call is
  // still working when another process may take over.
  drainWorkers();
  // A restarted program must find the instance free.
  instance_.reset();
  if (options_.afterShutdown) {
    options_.afterShutdown();
  }
  return {};
}

// Can be called from any thread and more than once: other threads post the call, so quitting_ is
// read and written on the main thread only.
void DesktopApplication::quit() {
  if (!mainThread_.isCurrent()) {
    mainThread_.post([this] { quit(); });
    return;
  }
  if (quitting_) {
    return;
  }
  // Set before the hook and the windows, because closing the last window posts another quit() and
  // the hook may call it directly; both then return early.
  quitting_ = true;
  if (options_.onShutdown) {
    options_.onShutdown();
  }
  closeWindows();
  if (loop_) {
    g_main_loop_quit(loop_);
  }
}

// Uses destroy() and not close(), so the windows' closing hooks do not run on this path. The
// objects stay in windows_, which keeps the iteration valid.
void DesktopApplication::closeWindows() {
  for (const std::unique_ptr<Window>& window : windows_) {
    if (auto* desktop = dynamic_cast<DesktopWindow*>(window.get())) {
      desktop->destroy();
    }
  }
}

// Keeps dispatching main-thread work while it waits, since a worker blocked in invokeSync would
// otherwise never finish. The iteration does not block, because a worker that ends need not wake
// the main context; the pause of one millisecond avoids spinning when nothing is pending.
void DesktopApplication::drainWorkers() {
  while (workers_.busy()) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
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
                                             std::vector<std::string> arguments,
                                             const FrontEndData& frontEndData) {
  return std::make_unique<DesktopApplication>(std::move(options), std::move(arguments),
                                              std::nullopt, frontEndData);
}

}  // namespace pembrel::shell::gtk
