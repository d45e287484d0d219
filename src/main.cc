// The program: the browser's controller on the GTK desktop shell and the WebKitGTK engine host,
// with the front end carried inside the program.

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/entry.h"
#include "browser/gtk/webkit_host_module.h"
#include "program_files.h"
#include "shell/gtk/accessibility_bus.h"
#include "shell/gtk/desktop_application.h"
#include "shell/gtk/freedesktop_integration.h"
#include "shell/gtk/single_instance.h"
#include "shell/log.h"
#include "update/restart.h"

namespace {

std::filesystem::path runningProgram(const char* fallback) {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::absolute(fallback, error) : program;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "Pembrel needs a graphical display, and none could be opened (DISPLAY or "
                 "WAYLAND_DISPLAY is not set, or does not answer).\n"
                 "To run it without a screen, start it on a virtual display:\n"
                 "  xvfb-run -a scripts/run\n");
    return 1;
  }
  g_set_prgname("pembrel");
  // Before the engine's first process: a dead accessibility bus would stop the program.
  if (const auto folder = pembrel::shell::gtk::instanceFolder()) {
    const std::string changed = pembrel::shell::gtk::avoidDeadAccessibilityBus(folder.value());
    if (!changed.empty()) {
      pembrel::shell::logWarning(changed);
    }
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  pembrel::browser::gtk::WebKitHostModule hosts;
  pembrel::app::Platform platform;
  // The front end's views use the pages' data store, so that one network process serves both.
  platform.makeApplication = [&arguments, &hosts](pembrel::shell::ApplicationOptions options,
                                                  const std::filesystem::path& profileDir) {
    return pembrel::shell::gtk::makeApplication(
        std::move(options), arguments,
        [&hosts, profileDir] { return hosts.websiteData(profileDir); });
  };
  platform.hosts = &hosts;
  platform.environment = pembrel::app::Environment::current();
  platform.executable = runningProgram(argv[0]);
  platform.arguments = arguments;
  platform.updateService = pembrel::update::programService(platform.executable);
  platform.icon = pembrel::programLogo();
  platform.frontEnd = &pembrel::frontEndFile;
  platform.desktop = std::make_shared<pembrel::shell::gtk::FreedesktopIntegration>(
      platform.executable, platform.icon);
  return pembrel::app::runBrowser(platform);
}
