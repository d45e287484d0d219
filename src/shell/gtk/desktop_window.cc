/*
 * Wraps one GTK window holding a single front-end web view, and connects the two with the rest of
 * the shell. Calls from the program go to GTK; GTK and WebKit signals come back through static
 * handlers that receive the object as self, update its state and fire WindowEvent handlers.
 * Messages from the page arrive through channel_ and reach windowOperation. However the window
 * ends, onDestroy clears the widget pointers while the object lives on, which is why methods test
 * window_ or view_ first. Widgets belong to the main thread; emit and the two choosers move there
 * themselves.
 */
#include "shell/gtk/desktop_window.h"

#include <cmath>
#include <cstdio>

#include "base/glib_handles.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/dialogs.h"
#include "shell/wire.h"

namespace pembrel::shell::gtk {

namespace {

// A frameless window is resized by pressing within this many pixels of its edge.
constexpr double kResizeBorder = 6;

bool has(GdkWindowState state, GdkWindowState flag) {
  return (state & flag) != 0;
}

// Colours both the view, behind the page, and the GTK window around it. GdkRGBA wants channels
// from 0 to 1, so 51 becomes 0.2, while the CSS takes red, green and blue as whole numbers.
void setBackground(GtkWindow* window, WebKitWebView* view, const Colour& colour) {
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
  webkit_web_view_set_background_color(view, &rgba);
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }",
                unsigned{colour.red}, unsigned{colour.green}, unsigned{colour.blue}, rgba.alpha);
  GObjectPtr<GtkCssProvider> provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // The style context keeps its own reference, so the provider outlives the local handle.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The front end is one page of the browser's own: no video, sound, 3D graphics or history of
// documents to go back to. Without them its web process needs far less memory (no GL context,
// no media framework, no cached pages); the pages' views keep the engine's defaults. Given to
// the view as it is made, so that its page never starts with anything else.
GObjectPtr<WebKitSettings> frontEndSettings(const WindowOptions& options) {
  GObjectPtr<WebKitSettings> settings = adopt(webkit_settings_new());
  WebKitSettings* made = settings.get();
  webkit_settings_set_enable_developer_extras(made, options.devTools);
  webkit_settings_set_enable_back_forward_navigation_gestures(made, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(made, FALSE);
  webkit_settings_set_hardware_acceleration_policy(made, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webgl(made, FALSE);
  webkit_settings_set_enable_2d_canvas_acceleration(made, FALSE);
  webkit_settings_set_enable_media(made, FALSE);
  webkit_settings_set_enable_webaudio(made, FALSE);
  webkit_settings_set_enable_mediasource(made, FALSE);
  webkit_settings_set_enable_media_stream(made, FALSE);
  webkit_settings_set_enable_webrtc(made, FALSE);
  webkit_settings_set_enable_encrypted_media(made, FALSE);
  webkit_settings_set_enable_page_cache(made, FALSE);
  return settings;
}

}  // namespace

// The order matters: the view needs its content manager and settings when it is made, and the
// channel and signal handlers must exist before the first load so that they see it from the start.
DesktopWindow::DesktopWindow(WindowServices services, const WindowOptions& options, std::string id)
    : services_(std::move(services)),
      id_(std::move(id)),
      contextMenu_(options.contextMenu),
      resizable_(options.resizable) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options.title.c_str());
  // A width or height of zero or less falls back on its own, so 800 by 0 gives 800 by 768.
  gtk_window_set_default_size(window_, options.width > 0 ? options.width : 1024,
                              options.height > 0 ? options.height : 768);
  if (options.minWidth > 0 || options.minHeight > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.minWidth;
    geometry.min_height = options.minHeight;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window_, !options.frameless);
  gtk_window_set_resizable(window_, options.resizable);
  gtk_window_set_keep_above(window_, options.alwaysOnTop);
  if (options.maximised) {
    gtk_window_maximize(window_);
  }

  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window_), overlay_);
  // Lets code that has only the GTK window find the overlay by this key. No reference is taken;
  // the window owns the overlay as its child.
  g_object_set_data(G_OBJECT(window_), "pembrel-overlay", overlay_);

  // A content manager of its own, so that the message handler exists in this view alone.
  GObjectPtr<WebKitUserContentManager> manager = adopt(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings = frontEndSettings(options);
  // The web context and content manager can only be set while the view is constructed, hence
  // g_object_new with properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                       services_.frontEndContext, "user-content-manager",
                                       manager.get(), "settings", settings.get(), nullptr));
  setBackground(window_, view_, options.background);
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));

  // These callbacks capture this object; onDestroy detaches the channel before the view goes.
  PageChannel::Owner owner;
  owner.mainThread = services_.mainThread;
  owner.workers = services_.workers;
  owner.service = services_.service;
  owner.windowID = id_;
  owner.ready = [this] { fire(WindowEvent::Ready); };
  owner.windowOperation = [this](const std::string& op, const Json& arguments) {
    return windowOperation(op, arguments);
  };
  channel_ = std::make_unique<FrontEndChannel>(view_, manager.get(), std::move(owner));

  g_signal_connect(window_, "delete-event", G_CALLBACK(&DesktopWindow::onDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&DesktopWindow::onDestroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&DesktopWindow::onStateChanged), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&DesktopWindow::onConfigure), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&DesktopWindow::onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopWindow::onDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&DesktopWindow::onContextMenu), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(&DesktopWindow::onWebProcessTerminated), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&DesktopWindow::onButtonPress), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&DesktopWindow::onButtonRelease),
                   this);

  // Shows the contents but not the window itself, so a hidden window needs only show() later.
  gtk_widget_show_all(overlay_);
  if (!options.url.empty()) {
    webkit_web_view_load_uri(view_, assetAddress(options.url).c_str());
  }
  if (!options.hidden) {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

// The callback is dropped first, so that a window destroyed along with its application does not
// call back into an owner that is being torn down.
DesktopWindow::~DesktopWindow() {
  services_.closed = nullptr;
  destroy();
}

// Safe to repeat: GTK runs onDestroy before gtk_widget_destroy returns, which leaves window_ null.
// The closing hook is not run here; close() and onDelete do that.
void DesktopWindow::destroy() {
  if (window_) {
    gtk_widget_destroy(GTK_WIDGET(window_));  // onDestroy lets go of the widgets
  }
}

// The common end of every way a window goes. The channel is detached while the view still exists,
// and the pointers are cleared before the owner is told, so that the owner already sees this
// window as closed.
void DesktopWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  window->channel_->detach();
  window->window_ = nullptr;
  window->overlay_ = nullptr;
  window->view_ = nullptr;
  window->press_.reset();
  if (window->services_.closed) {
    window->services_.closed();
  }
}

// Runs the hook at most once, whether the user or the program closes the window. The flag is set
// first, so a hook that calls close() does not start itself again.
void DesktopWindow::runClosingHook() {
  if (closingHookRan_) {
    return;
  }
  closingHookRan_ = true;
  if (closingHook_) {
    closingHook_();
  }
}

gboolean DesktopWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<DesktopWindow*>(self)->runClosingHook();
  return FALSE;  // the close goes on
}

// Destroying a widget sends no delete-event, so the hook has to be run here. destroy() tests
// window_ again in case the hook has already ended the window.
void DesktopWindow::close() {
  if (!window_) {
    return;
  }
  runClosingHook();
  destroy();
}

void DesktopWindow::show() {
  if (window_) {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

void DesktopWindow::restore() {
  if (window_) {
    gtk_window_deiconify(window_);
  }
}

// Presenting also shows a hidden window and brings back a minimised one.
void DesktopWindow::focus() {
  if (window_) {
    gtk_window_present(window_);
  }
}

void DesktopWindow::focusFrontEnd() {
  if (view_) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
}

void DesktopWindow::minimise() {
  if (window_) {
    gtk_window_iconify(window_);
  }
}

// GTK only passes the request to the window manager. The new state is reported later through
// onStateChanged, so isMaximised() may still give the old answer right after this call.
void DesktopWindow::toggleMaximise() {
  if (!window_) {
    return;
  }
  if (isMaximised()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void DesktopWindow::toggleFullscreen() {
  if (!window_) {
    return;
  }
  if (isFullscreen()) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

void DesktopWindow::setTitle(const std::string& title) {
  if (window_) {
    gtk_window_set_title(window_, title.c_str());
  }
}

// Ignores the whole request unless both sides are positive; 800 by 0 changes nothing.
void DesktopWindow::setSize(int width, int height) {
  if (window_ && width > 0 && height > 0) {
    gtk_window_resize(window_, width, height);
  }
}

void DesktopWindow::setAlwaysOnTop(bool onTop) {
  if (window_) {
    gtk_window_set_keep_above(window_, onTop);
  }
}

void DesktopWindow::setUrl(const std::string& url) {
  if (view_) {
    // onLoadChanged resets the channel again when the load starts; doing it here covers the time
    // until then.
    channel_->reset();
    webkit_web_view_load_uri(view_, assetAddress(url).c_str());
  }
}

Size DesktopWindow::size() const {
  Size size;
  if (window_) {
    gtk_window_get_size(window_, &size.width, &size.height);
  }
  return size;
}

bool DesktopWindow::isMaximised() const {
  return window_ && gtk_window_is_maximized(window_);
}

// GTK 3 has no getter for the minimised or fullscreen state, so both are read from state_, the
// last state that onStateChanged received.
bool DesktopWindow::isMinimised() const {
  return window_ && has(state_, GDK_WINDOW_STATE_ICONIFIED);
}

bool DesktopWindow::isFullscreen() const {
  return window_ && has(state_, GDK_WINDOW_STATE_FULLSCREEN);
}

bool DesktopWindow::isVisible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

// Handlers add up and run in the order they were added, unlike the closing hook, where a new one
// replaces the old.
void DesktopWindow::on(WindowEvent event, std::function<void()> handler) {
  handlers_[event].push_back(std::move(handler));
}

void DesktopWindow::setClosingHook(std::function<void()> hook) {
  closingHook_ = std::move(hook);
}

void DesktopWindow::fire(WindowEvent event) {
  const auto found = handlers_.find(event);
  if (found == handlers_.end()) {
    return;
  }
  // A copy: a handler may add handlers.
  const std::vector<std::function<void()>> handlers = found->second;
  for (const std::function<void()>& handler : handlers) {
    handler();
  }
}

// From another thread, name and data are copied into the posted call because the caller's
// references may be gone when it runs. window_ is tested only on the main thread, so an event for
// a window closed in the meantime is dropped.
void DesktopWindow::emit(const std::string& name, const Json& data) {
  if (!services_.mainThread->isCurrent()) {
    services_.mainThread->post([this, name, data] { emit(name, data); });
    return;
  }
  if (window_) {
    channel_->emit(name, data);
  }
}

// Blocks the calling thread until the dialog ends, which is what makes capturing locals by
// reference valid. window_ is read inside the call, and so on the main thread.
Result<std::string> DesktopWindow::chooseFolder(const std::string& title) {
  std::string chosen;
  services_.mainThread->invokeSync([&] { chosen = chooseFolderNow(window_, title); });
  return chosen;
}

Result<std::string> DesktopWindow::chooseFile(const std::string& title,
                                              const std::vector<FileFilter>& filters) {
  std::string chosen;
  services_.mainThread->invokeSync([&] { chosen = chooseFileNow(window_, title, filters); });
  return chosen;
}

// state_ is stored before any event fires, so a handler that asks isFullscreen() gets the new
// answer. The changed mask keeps unrelated changes, such as focus, from firing anything.
// Minimising fires no event of its own; only the return from it fires Restored.
gboolean DesktopWindow::onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  const GdkWindowState changed = event->changed_mask;
  const GdkWindowState now = event->new_window_state;
  window->state_ = now;
  if (has(changed, GDK_WINDOW_STATE_MAXIMIZED)) {
    window->fire(has(now, GDK_WINDOW_STATE_MAXIMIZED) ? WindowEvent::Maximised
                                                      : WindowEvent::Unmaximised);
  }
  if (has(changed, GDK_WINDOW_STATE_FULLSCREEN)) {
    window->fire(has(now, GDK_WINDOW_STATE_FULLSCREEN) ? WindowEvent::Fullscreen
                                                       : WindowEvent::Unfullscreen);
  }
  if (has(changed, GDK_WINDOW_STATE_ICONIFIED) && !has(now, GDK_WINDOW_STATE_ICONIFIED)) {
    window->fire(WindowEvent::Restored);
  }
  return FALSE;
}

// GTK sends this for moves as well as for size changes, so the size is compared with the last one.
// The first size is only recorded: 1024 by 768 at the start fires nothing, a move fires nothing,
// and a change to 1200 by 800 fires Resized.
gboolean DesktopWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  const Size now{event->width, event->height};
  if (!(now == window->lastSize_)) {
    const bool first = window->lastSize_.width == 0 && window->lastSize_.height == 0;
    window->lastSize_ = now;
    if (!first) {
      window->fire(WindowEvent::Resized);
    }
  }
  return FALSE;
}

void DesktopWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Loads that did not come from setUrl pass here too, such as the reload after a crash, so each
  // new document starts with a reset channel.
  if (event == WEBKIT_LOAD_STARTED) {
    static_cast<DesktopWindow*>(self)->channel_->reset();
  }
}

// Returning TRUE tells WebKit that the decision has been made here; FALSE leaves it to the
// engine's default, as for response decisions.
gboolean DesktopWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The front end's views show the front end and nothing else.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A missing address is refused like a foreign one. assetPath accepts only addresses within
      // the front end's origin.
      if (uri && assetPath(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    // Links and scripts that ask for a new window get none.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean DesktopWindow::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult*, gpointer self) {
  // TRUE suppresses the menu, hence the negation.
  return !static_cast<DesktopWindow*>(self)->contextMenu_;
}

void DesktopWindow::onWebProcessTerminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason, gpointer) {
  // A crashed front end would leave the window blank: start it again.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    webkit_web_view_reload(view);
  }
}

gboolean DesktopWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  // GTK reports double and triple clicks as extra events with types of their own; the plain
  // presses they consist of have already come through here.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) {
    return FALSE;
  }
  if (window->startEdgeResize(*event)) {
    // TRUE keeps the press from the page, since the window manager takes over the pointer for the
    // resize.
    return TRUE;
  }
  // Kept because the page asks for a move later, by message, when the event is gone, and GTK needs
  // its button, root position and time to begin the drag.
  window->press_ = Press{event->button, event->x_root, event->y_root, event->time};
  return FALSE;
}

gboolean DesktopWindow::onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<DesktopWindow*>(self);
  // Once the button is up, a late startDrag finds no press and starts nothing.
  if (window->press_ && window->press_->button == event->button) {
    window->press_.reset();
  }
  return FALSE;
}

// Stands in for the window frame, so it applies only to undecorated, resizable windows that are
// neither maximised nor fullscreen. Answers whether a resize began; if not, the caller treats the
// press as an ordinary one.
bool DesktopWindow::startEdgeResize(const GdkEventButton& press) {
  if (!window_ || !resizable_ || gtk_window_get_decorated(window_) || isMaximised() ||
      isFullscreen()) {
    return false;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  // With a width of 800, x below 6 is the left border and x from 794 on is the right one.
  const bool left = press.x < kResizeBorder;
  const bool right = press.x >= width - kResizeBorder;
  const bool top = press.y < kResizeBorder;
  const bool bottom = press.y >= height - kResizeBorder;
  GdkWindowEdge edge;
  // Corners are tested before sides: a press at (3, 2) is both top and left and must resize both
  // ways, but testing top first would make it a plain north resize.
  if (top && left) {
    edge = GDK_WINDOW_EDGE_NORTH_WEST;
  } else if (top && right) {
    edge = GDK_WINDOW_EDGE_NORTH_EAST;
  } else if (bottom && left) {
    edge = GDK_WINDOW_EDGE_SOUTH_WEST;
  } else if (bottom && right) {
    edge = GDK_WINDOW_EDGE_SOUTH_EAST;
  } else if (top) {
    edge = GDK_WINDOW_EDGE_NORTH;
  } else if (bottom) {
    edge = GDK_WINDOW_EDGE_SOUTH;
  } else if (left) {
    edge = GDK_WINDOW_EDGE_WEST;
  } else if (right) {
    edge = GDK_WINDOW_EDGE_EAST;
  } else {
    return false;
  }
  gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(press.button),
                               static_cast<gint>(std::lround(press.x_root)),
                               static_cast<gint>(std::lround(press.y_root)), press.time);
  return true;
}

// Starts a move from the press that onButtonPress stored; without one there is nothing to drag. A
// maximised window may be dragged, a fullscreen one may not.
bool DesktopWindow::startMoveDrag() {
  if (!window_ || !press_ || isFullscreen()) {
    return false;
  }
  const Press press = *press_;
  // Used up here, because the window manager takes the pointer and the release may never reach the
  // view. One press therefore starts at most one move.
  press_.reset();
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button),
                             static_cast<gint>(std::lround(press.rootX)),
                             static_cast<gint>(std::lround(press.rootY)), press.time);
  return true;
}

// Answers the page's window requests. startDrag returns whether a move began, so a refused drag is
// false and not an error; close and setSize return null, and an unknown name is an error.
Result<Json> DesktopWindow::windowOperation(const std::string& op, const Json& arguments) {
  if (op == "startDrag") {
    return Json(startMoveDrag());
  }
  if (op == "close") {
    // Later: the page's message handler is still running inside this window's view.
    services_.mainThread->post([this] { close(); });
    return Json(nullptr);
  }
  if (op == "setSize") {
    // Arguments that hold no usable size go back to the page as an error, and the window keeps its
    // size.
    Result<Size> size = wire::requestedSize(arguments);
    if (!size) {
      return size.error();
    }
    setSize(size.value().width, size.value().height);
    return Json(nullptr);
  }
  return Error("The window operation \"" + op + "\" is unknown.");
}

}  // namespace pembrel::shell::gtk
