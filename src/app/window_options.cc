/*
 * Turns the stored settings into the shell's options for a browser window, with fixed values for
 * whatever the settings don't decide.
 */
#include "app/window_options.h"

namespace pembrel::app {

shell::WindowOptions browserWindowOptions(const model::Settings& settings,
                                          const std::string& title) {
  shell::WindowOptions options;
  options.name = "Pembrel";
  options.title = title;
  // Each dimension falls back on its own: a stored 500 x 700 opens as 816 x 700.
  options.width = settings.WindowWidth < 600 ? 816 : settings.WindowWidth;
  options.height = settings.WindowHeight < 400 ? 616 : settings.WindowHeight;
  options.minWidth = 600;
  options.minHeight = 400;
  options.alwaysOnTop = settings.AlwaysOnTop;
  options.url = "/";
  options.frameless = true;
  options.maximised = settings.WindowMaximized;
  options.background = shell::Colour{243, 243, 241, 255};
  options.contextMenu = false;
  options.devTools = false;
  return options;
}

}  // namespace pembrel::app
