// Commands about the window: new windows, its size, state and closing, and the sidebar.

#include <climits>
#include <cmath>

#include "app/app.h"
#include "app/command_answer.h"

namespace pembrel::app {

namespace {

// The smallest width and height that resizeForPage accepts for the page area itself; the window
// around it ends up larger.
constexpr int kMinPageSize = 200;
constexpr int kTitleBarHeight = 28;
constexpr int kTabStripHeight = 52;

// Halves away from zero.
std::int64_t roundedPixels(double value) {
  return static_cast<std::int64_t>(std::llround(value));
}

}  // namespace

// The table is built on the first call and shared by every controller, so a handler captures
// nothing and reaches its window through `self`.
const App::CommandTable& App::windowCommands() {
  static const CommandTable table = {
      {"new-window",
       [](App& self, const CommandCall&) -> Result<std::string> {
         if (self.isSiteApp()) {
           return Error("Open Pembrel to create a browser window");
         }
         self.newWindow(std::nullopt);
         return noAnswer();
       }},
      {"window-size",
       [](App& self, const CommandCall& c) -> Result<std::string> {
         return noAnswer(self.resizeForPage(c.b));
       }},
      {"minimize",
       [](App& self, const CommandCall&) {
         // A controller without a window still answers as if the command had succeeded; the other
         // window commands below do the same.
         if (self.window) {
           self.window->minimise();
         }
         return noAnswer();
       }},
      {"maximize",
       [](App& self, const CommandCall&) {
         if (self.window) {
           self.window->toggleMaximise();
         }
         return noAnswer();
       }},
      {"fullscreen",
       [](App& self, const CommandCall&) {
         if (self.window) {
           self.window->toggleFullscreen();
         }
         return noAnswer();
       }},
      {"close-window",
       [](App& self, const CommandCall&) {
         if (self.window) {
           self.window->close();
         }
         return noAnswer();
       }},
      {"toggle-sidebar",
       [](App& self, const CommandCall&) {
         // resizeForPage reads this flag too, when it has to estimate the frame.
         self.state.Settings.SidebarVisible = !self.state.Settings.SidebarVisible;
         return noAnswer();
       }},
  };
  return table;
}

// Takes the wanted page size as a JSON object, adds the frame around the page and sets the outer
// window size. The frame is first estimated from the settings, then replaced by measured values if
// those are usable.
Status App::resizeForPage(const std::string& json) {
  const Error invalid("Invalid window size");
  Result<Json> parsed = parseJson(json);
  if (!parsed || !parsed.value().is_object()) {
    return invalid;
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Bounding both numbers by INT_MAX here also keeps the 64-bit sums below from overflowing.
  if (!readMember(parsed.value(), "width", width) ||
      !readMember(parsed.value(), "height", height) || width < kMinPageSize ||
      height < kMinPageSize || width > INT_MAX || height > INT_MAX) {
    return invalid;
  }
  // The size has been checked by now, so a bad request fails even without a window, while a good
  // one succeeds and does nothing.
  if (!window) {
    return {};
  }

  // The frame around the page area as this window's layout draws it...
  const model::Settings& settings = state.Settings;
  const std::int64_t margin = settings.TransparentBorder ? 0 : 8;
  std::int64_t extraWidth = 2 * margin;
  // With an 8 pixel margin and no sidebar, a page of 800 x 600 needs a window of 816 x 636.
  std::int64_t extraHeight = margin + kTitleBarHeight;
  if (!isSiteApp() && settings.SidebarVisible) {
    if (settings.TabLayout == "sidebar") {
      extraWidth = margin + settings.SidebarWidth;
    } else {
      // The tab strip takes the place of the title bar in the sum: 8 + 52 = 60, not 88.
      extraHeight = margin + kTabStripHeight;
    }
  }
  // ...or better, as the front end last measured it, when that measurement fits the window.
  const shell::Size outer = window->size();
  const bool usable =
      std::isfinite(pageArea_.bounds.X) && std::isfinite(pageArea_.bounds.Y) &&
      std::isfinite(pageArea_.bounds.Width) && std::isfinite(pageArea_.bounds.Height) &&
      pageArea_.bounds.X >= 0 && pageArea_.bounds.Y >= 0 && pageArea_.bounds.Width > 0 &&
      pageArea_.bounds.Height > 0 && pageArea_.bounds.X + pageArea_.bounds.Width <= outer.width &&
      pageArea_.bounds.Y + pageArea_.bounds.Height <= outer.height;
  if (usable) {
    // In a window 1000 wide with a page area of 740, the frame is 260, so a page of 800 needs a
    // window 1060 wide.
    extraWidth = outer.width - roundedPixels(pageArea_.bounds.Width);
    extraHeight = outer.height - roundedPixels(pageArea_.bounds.Height);
  }
  const std::int64_t outerWidth = width + extraWidth;
  const std::int64_t outerHeight = height + extraHeight;
  // A page size that fits an int can pass INT_MAX once the frame is added, so the sums are checked
  // before the casts.
  if (outerWidth > INT_MAX || outerHeight > INT_MAX) {
    return invalid;
  }
  window->setSize(static_cast<int>(outerWidth), static_cast<int>(outerHeight));
  return {};
}

}  // namespace pembrel::app
