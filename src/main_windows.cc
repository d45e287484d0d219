// The program on Windows: the browser's controller on the Win32 desktop shell and the WebView2
// engine host, with the front end carried inside the program.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/entry.h"
#include "base/wide_text.h"
#include "program_files.h"
#include "shell/win/desktop_application.h"
#include "update/restart.h"
#include "windows_platform.h"

namespace {

// The command line after the program path, as UTF-8: Windows hands it over as UTF-16 text.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) {
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    arguments.push_back(pembrel::fromWide(words[i]));
  }
  ::LocalFree(words);
  return arguments;
}

std::filesystem::path runningProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int main() {
  // The windows and the engine's views draw sharp on every monitor's scale.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::vector<std::string> arguments = commandLineArguments();

  pembrel::app::Platform platform;
  platform.makeApplication = [&arguments](pembrel::shell::ApplicationOptions options,
                                          const std::filesystem::path&) {
    return pembrel::shell::win::makeApplication(std::move(options), arguments);
  };
  platform.hosts = &pembrel::windowsHosts();
  platform.environment = pembrel::app::Environment::current();
  platform.executable = runningProgram();
  platform.arguments = arguments;
  platform.updateService = pembrel::update::programService(platform.executable);
  platform.icon = pembrel::programLogo();
  platform.frontEnd = &pembrel::frontEndFile;
  platform.desktop = pembrel::windowsDesktop(platform.executable);
  return pembrel::app::runBrowser(platform);
}
