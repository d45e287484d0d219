#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/event.h"
#include "browser/host.h"

// What the WebKitGTK host tests need around a host: a running GTK loop, a shell window shaped
// the way the host expects it, a real pointer driven through the X test extension, and screen
// pixels to see what is actually drawn.
namespace pembrel::browser::gtk::testing {

using namespace std::chrono_literals;

// Opens GTK on the X display once; false when there is none (the tests are then skipped).
bool openDisplay();

// Runs the default main context until `done` answers true or the time has passed.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
void runFor(std::chrono::milliseconds duration);

// Removes a test's data folder; the engine's own processes may still be writing their caches
// into it for a moment after the host closed.
void removeDataFolder(const std::filesystem::path& folder);

// Evaluates a script in a tab and waits for its answer as JSON text (or the error's text).
std::string evaluate(Host& host, const std::string& tab, const std::string& script);
// Evaluates a script again and again until it answers `expected`; the last answer otherwise.
std::string waitForAnswer(Host& host, const std::string& tab, const std::string& script,
                          const std::string& expected, std::chrono::milliseconds timeout = 15s);
// Runs the body of an async function in a tab and waits for what it settles with, as JSON.
std::string settle(Host& host, const std::string& tab, const std::string& body);

struct Colour {
  int red = 0;
  int green = 0;
  int blue = 0;
};
// Close enough to tell the test's flat colours apart after any blending at edges.
bool near(const Colour& a, const Colour& b);

inline constexpr Colour kFrontEndColour{255, 0, 0};

// A shell window as the host expects it: undecorated, its child a GtkOverlay whose main child
// stands in for the front end's view, painted in kFrontEndColour, counting the clicks it gets.
class ShellWindow {
 public:
  ShellWindow(int width, int height);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  GtkWindow* window() const { return window_; }
  GtkOverlay* overlay() const { return overlay_; }
  int frontEndClicks() const { return frontEndClicks_; }

  // The screen point of a point in the window.
  int rootX(double x) const;
  int rootY(double y) const;
  // What the screen shows at a point of the window.
  Colour pixel(double x, double y) const;
  // Waits until the screen shows `colour` at a point of the window.
  bool waitForColour(double x, double y, const Colour& colour) const;

 private:
  static gboolean paintFrontEnd(GtkWidget*, cairo_t* cr, gpointer);
  static gboolean frontEndPressed(GtkWidget*, GdkEventButton*, gpointer self);

  GtkWindow* window_;
  GtkOverlay* overlay_;
  int frontEndClicks_ = 0;
};

// The real pointer, moved and clicked through the X test extension.
void movePointer(int rootX, int rootY);
void click(int rootX, int rootY);

// A key pressed or released on the real keyboard, by its keysym (GDK_KEY_...).
void pressKey(guint keysym);
void releaseKey(guint keysym);

// The WebKitWebView that the host shows in the window, found through the widget tree.
GtkWidget* visiblePageView(GtkOverlay* overlay);

// Everything a host sent, in order.
class EventLog {
 public:
  std::function<void(const Event&)> callback();
  const std::vector<Event>& events() const { return events_; }
  void clear() { events_.clear(); }
  int count(const std::string& type) const;
  // The first event since the last clear() that satisfies `match`, waiting for it.
  std::optional<Event> waitFor(const std::function<bool(const Event&)>& match,
                               std::chrono::milliseconds timeout = 20s);

 private:
  std::vector<Event> events_;
};

}  // namespace pembrel::browser::gtk::testing
