#include "shell/win/desktop_open.h"

// clang-format off
#include <windows.h>  // first: the shell headers build on its types
#include <shellapi.h>
// clang-format on

#include <cstdint>

#include "base/command_line_windows.h"
#include "base/wide_text.h"
#include "shell/win/desktop_com.h"

namespace pembrel::shell::win {

namespace fs = std::filesystem;

namespace {

// Explorer from the Windows folder itself: a program found by searching would start from the
// current folder first.
Result<fs::path> explorerProgram() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return Error("Pembrel could not find the Windows folder: " + systemMessage(::GetLastError()));
  }
  return fs::path(std::wstring(folder, length)) / L"explorer.exe";
}

}  // namespace

Status shellOpen(const std::string& target, const std::string& parameters) {
  Result<std::wstring> file = toWide(target);
  if (!file) {
    return file.error();
  }
  Result<std::wstring> arguments = toWide(parameters);
  if (!arguments) {
    return arguments.error();
  }
  // The shell may hand the target to a COM handler on this thread.
  const ComApartment apartment;
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", file.value().c_str(),
                                           arguments.value().c_str(), nullptr, SW_SHOWNORMAL);
  // Anything above 32 is success; below is one of the shell's error codes.
  const auto code = reinterpret_cast<std::intptr_t>(result);
  if (code <= 32) {
    return Error("Windows could not open " + target + " (code " + std::to_string(code) + ")");
  }
  return {};
}

std::wstring explorerSelectCommandLine(const fs::path& explorer, const std::wstring& path) {
  std::wstring line;
  appendArgument(line, explorer.native());
  appendArgument(line, L"/select,");
  appendArgument(line, path, Quoting::kAlways);
  return line;
}

Status openPath(const std::string& path, bool select) {
  if (path.empty()) {
    return Error("No file selected");
  }
  if (!select) {
    return shellOpen(path, "");
  }
  Result<std::wstring> file = toWide(path);
  if (!file) {
    return file.error();
  }
  Result<fs::path> explorer = explorerProgram();
  if (!explorer) {
    return explorer.error();
  }
  std::wstring line = explorerSelectCommandLine(explorer.value(), file.value());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(explorer.value().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return Error("Pembrel could not show " + path +
                 " in Explorer: " + systemMessage(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace pembrel::shell::win
