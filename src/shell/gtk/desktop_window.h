#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/front_end_channel.h"
#include "shell/gtk/main_thread.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace pembrel::shell::gtk {

// What every window of the application shares.
struct WindowServices {
  MainThread* mainThread = nullptr;
  WorkerPool* workers = nullptr;
  std::shared_ptr<Service> service;
  // The web context of front-end views only: it alone serves the front-end files.
  WebKitWebContext* frontEndContext = nullptr;
  // Called once the window has closed (its widgets are gone).
  std::function<void()> closed;
};

// A browser window: a GtkWindow whose child is a GtkOverlay. The overlay's main child is the
// front end's web view; the engine host adds its page container as an overlay child above it.
// The overlay is also stored on the window as the object data "pembrel-overlay".
//
// After the window has closed, the object stays alive (owned by the application) and every
// operation does nothing, so that late callers never touch freed widgets.
class DesktopWindow : public Window {
 public:
  DesktopWindow(WindowServices services, const WindowOptions& options, std::string id);
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  const std::string& id() const override { return id_; }
  NativeWindow nativeHandle() const override { return window_; }

  void show() override;
  void restore() override;
  void focus() override;
  void focusFrontEnd() override;
  void minimise() override;
  void toggleMaximise() override;
  void toggleFullscreen() override;
  void close() override;
  void setTitle(const std::string& title) override;
  void setSize(int width, int height) override;
  void setAlwaysOnTop(bool onTop) override;
  void setUrl(const std::string& url) override;

  Size size() const override;
  bool isMaximised() const override;
  bool isMinimised() const override;
  bool isFullscreen() const override;
  bool isVisible() const override;

  void on(WindowEvent event, std::function<void()> handler) override;
  void setClosingHook(std::function<void()> hook) override;

  void emit(const std::string& name, const Json& data) override;

  Result<std::string> chooseFolder(const std::string& title) override;
  Result<std::string> chooseFile(const std::string& title,
                                 const std::vector<FileFilter>& filters) override;

  bool closed() const { return window_ == nullptr; }
  // Destroys the window without its closing hook (the application is quitting).
  void destroy();
  WebKitWebView* frontEndView() const { return view_; }

 private:
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                     gpointer);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);

  void fire(WindowEvent event);
  void runClosingHook();
  Result<Json> windowOperation(const std::string& op, const Json& arguments);
  bool startMoveDrag();
  bool startEdgeResize(const GdkEventButton& press);

  WindowServices services_;
  std::string id_;
  bool contextMenu_ = false;
  bool resizable_ = true;
  GtkWindow* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<FrontEndChannel> channel_;
  std::map<WindowEvent, std::vector<std::function<void()>>> handlers_;
  std::function<void()> closingHook_;
  bool closingHookRan_ = false;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  Size lastSize_;
  // The primary-button press in the front end that a "startDrag" from the page refers to.
  struct Press {
    guint button = 0;
    double rootX = 0;
    double rootY = 0;
    guint32 time = 0;
  };
  std::optional<Press> press_;
};

}  // namespace pembrel::shell::gtk
