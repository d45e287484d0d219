/*
 * Pumps GLib's default main context by hand, so a test on one thread can drive windows, input and
 * page scripts and wait for their effects. The waits come down to runUntil, which means that GTK
 * handlers, host callbacks and EventLog entries run inside the waiting call. openDisplay has to
 * succeed before the window, pointer and key functions are used, because they work on GDK's
 * default display. ShellWindow turns window points into the root coordinates that movePointer and
 * click take.
 */
#include "gui_fixture.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <thread>

namespace pembrel::browser::gtk::testing {

bool openDisplay() {
  // The static makes the lambda run once: later calls return the first result, even a failure, and
  // a DISPLAY set afterwards goes unnoticed.
  static const bool opened = [] {
    if (!std::getenv("DISPLAY")) {
      return false;
    }
    // The X test extension and window positions need X11, not a Wayland socket nearby.
    gdk_set_allowed_backends("x11");
    // Without a session bus, GTK and the engine would start one on the display (dbus-launch),
    // with an accessibility bus beside it, and both would outlive the tests; they need none.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", FALSE);
    // The backend and the bus address must be set before this call, which opens the display.
    // Unlike gtk_init, it reports failure instead of ending the process.
    return static_cast<bool>(gtk_init_check(nullptr, nullptr));
  }();
  return opened;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout. A `done` that itself runs the loop, as in waitForAnswer, can overrun the
  // timeout, since the clock is read only between calls.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // The iteration does not block, as a blocking one could sleep past the deadline. It returns
    // FALSE when nothing was dispatched, and the short sleep then keeps the loop from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(2ms);
    }
  }
  return true;
}

void runFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The extra second keeps runUntil's own deadline behind `end`, so the wait normally finishes
  // through the condition.
  runUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration + 1s);
}

void removeDataFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // An empty path is left alone, and a folder that does not exist counts as removed. Twenty
  // attempts 100 ms apart give up after about two seconds without reporting it.
  for (int attempt = 0; !folder.empty() && attempt < 20; ++attempt) {
    if (std::filesystem::remove_all(folder, error); !error) {
      return;
    }
    runFor(100ms);
  }
}

std::string evaluate(Host& host, const std::string& tab, const std::string& script) {
  std::optional<Result<std::string>> answer;
  const auto started =  // not "Status": Xlib defines that name as a macro
      host.Evaluate(tab, script, [&](Result<std::string> r) { answer = std::move(r); });
  // A script refused at once never gets a callback to wait for, so its error text is returned
  // without running the loop.
  if (!started) {
    return started.error().message();
  }
  if (!runUntil([&] { return answer.has_value(); })) {
    return "no answer";
  }
  return answer->ok() ? answer->value() : answer->error().message();
}

std::string waitForAnswer(Host& host, const std::string& tab, const std::string& script,
                          const std::string& expected, std::chrono::milliseconds timeout) {
  std::string last;
  // The comparison is on JSON text, so an expected string needs its quotes. Keeping `last` outside
  // the lambda lets the caller see the wrong answer after a timeout.
  runUntil([&] { return (last = evaluate(host, tab, script)) == expected; }, timeout);
  return last;
}

std::string settle(Host& host, const std::string& tab, const std::string& body) {
  evaluate(host, tab,
           "delete window.__settled; (async () => {" + body +
               "})().then(value => { window.__settled = value ?? null; },"
               " error => { window.__settled = 'failed: ' + (error.message || error); })");
  // Testing with `in` rather than for a true value lets null, false and 0 count as settled.
  waitForAnswer(host, tab, "'__settled' in window", "true");
  return evaluate(host, tab, "window.__settled");
}

bool near(const Colour& a, const Colour& b) {
  // The limit is per channel and exclusive: against 255, a red of 216 is near and 215 is not.
  return std::abs(a.red - b.red) < 40 && std::abs(a.green - b.green) < 40 &&
         std::abs(a.blue - b.blue) < 40;
}

ShellWindow::ShellWindow(int width, int height)
    : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      overlay_(GTK_OVERLAY(gtk_overlay_new())) {
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, width, height);
  gtk_window_move(window_, 0, 0);
  GtkWidget* frontEnd = gtk_drawing_area_new();
  // A drawing area gets no button presses unless it asks for them.
  gtk_widget_add_events(frontEnd, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(frontEnd, "draw", G_CALLBACK(paintFrontEnd), nullptr);
  g_signal_connect(frontEnd, "button-press-event", G_CALLBACK(frontEndPressed), this);
  gtk_container_add(GTK_CONTAINER(overlay_), frontEnd);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  // rootX and rootY need the window's GdkWindow, and pixel needs it on the screen, hence the wait
  // for mapping.
  runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }, 5s);
}

ShellWindow::~ShellWindow() {
  // Destroying the top-level window takes the overlay and its children with it; the loop then runs
  // briefly to process what that leaves pending.
  gtk_widget_destroy(GTK_WIDGET(window_));
  runFor(50ms);
}

gboolean ShellWindow::paintFrontEnd(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, kFrontEndColour.red / 255.0, kFrontEndColour.green / 255.0,
                       kFrontEndColour.blue / 255.0);
  cairo_paint(cr);
  return FALSE;
}

gboolean ShellWindow::frontEndPressed(GtkWidget*, GdkEventButton*, gpointer self) {
  ++static_cast<ShellWindow*>(self)->frontEndClicks_;
  return TRUE;
}

int ShellWindow::rootX(double x) const {
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window_)), &originX, &originY);
  return originX + static_cast<int>(x);
}

int ShellWindow::rootY(double y) const {
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window_)), &originX, &originY);
  return originY + static_cast<int>(y);
}

Colour ShellWindow::pixel(double x, double y) const {
  // Reading the root window gives what is really on the screen, including anything drawn over this
  // window.
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rootX(x), rootY(y), 1, 1);
  if (!shot) {
    // A failed capture gives a colour at least 255 away from a real one in each channel, so near()
    // rejects it and waitForColour tries again.
    return Colour{-255, -255, -255};
  }
  const guchar* bytes = gdk_pixbuf_get_pixels(shot);
  const Colour colour{bytes[0], bytes[1], bytes[2]};
  g_object_unref(shot);
  return colour;
}

bool ShellWindow::waitForColour(double x, double y, const Colour& colour) const {
  return runUntil([&] { return near(pixel(x, y), colour); }, 10s);
}

namespace {

Display* xDisplay() {
  return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

}  // namespace

void movePointer(int rootX, int rootY) {
  // The flush matters because Xlib only queues the request; running the loop afterwards lets the
  // widgets receive the event.
  XTestFakeMotionEvent(xDisplay(), -1, rootX, rootY, CurrentTime);
  XFlush(xDisplay());
  runFor(100ms);
}

void click(int rootX, int rootY) {
  // Button events carry no position and act where the pointer is, so it has to be moved first.
  movePointer(rootX, rootY);
  XTestFakeButtonEvent(xDisplay(), 1, True, CurrentTime);
  XTestFakeButtonEvent(xDisplay(), 1, False, CurrentTime);
  XFlush(xDisplay());
  runFor(100ms);
}

namespace {

void sendKey(guint keysym, bool down) {
  // The keysym only selects a physical key, and no modifier is added: for a capital letter the
  // caller must hold Shift with pressKey.
  XTestFakeKeyEvent(xDisplay(), XKeysymToKeycode(xDisplay(), keysym), down ? True : False,
                    CurrentTime);
  XFlush(xDisplay());
  runFor(60ms);
}

}  // namespace

void pressKey(guint keysym) {
  sendKey(keysym, true);
}

void releaseKey(guint keysym) {
  sendKey(keysym, false);
}

namespace {

void findVisibleView(GtkWidget* widget, gpointer found) {
  auto* result = static_cast<GtkWidget**>(found);
  // A visible web view is taken without looking inside it, although it is a container too. If
  // several are visible, the last one visited wins.
  if (WEBKIT_IS_WEB_VIEW(widget) && gtk_widget_get_visible(widget)) {
    *result = widget;
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), findVisibleView, found);
  }
}

}  // namespace

GtkWidget* visiblePageView(GtkOverlay* overlay) {
  GtkWidget* found = nullptr;
  gtk_container_forall(GTK_CONTAINER(overlay), findVisibleView, &found);
  return found;
}

std::function<void(const Event&)> EventLog::callback() {
  // The callback keeps a pointer to this log, so the log must outlive the host that holds it.
  return [this](const Event& event) { events_.push_back(event); };
}

int EventLog::count(const std::string& type) const {
  int n = 0;
  for (const Event& event : events_) {
    n += event.Type == type;
  }
  return n;
}

std::optional<Event> EventLog::waitFor(const std::function<bool(const Event&)>& match,
                                       std::chrono::milliseconds timeout) {
  std::optional<Event> found;
  // An index stays valid when events_ grows and reallocates while the loop runs. Starting at 0
  // lets events that arrived before the call match too, and carrying it between polls offers each
  // event to `match` once.
  size_t seen = 0;
  runUntil(
      [&] {
        for (; seen < events_.size(); ++seen) {
          if (match(events_[seen])) {
            found = events_[seen];
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

}  // namespace pembrel::browser::gtk::testing
