/*
 * Joins the program's path and its arguments into one quoted command line and starts it as a
 * process of its own, without waiting for it to finish; a failed conversion or start comes back as
 * an error.
 */
#include <windows.h>

#include "base/command_line_windows.h"
#include "base/wide_text.h"
#include "update/restart.h"

namespace pembrel::update {

Status startNewInstance(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments) {
  std::wstring line;
  appendArgument(line, executable.native(), Quoting::kAlways);
  for (const std::string& argument : arguments) {
    Result<std::wstring> wide = toWide(argument);
    if (!wide) {
      return Error::wrap("Pembrel could not start again: %w", wide.error());
    }
    appendArgument(line, wide.value(), Quoting::kAlways);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (!::CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return Error("Pembrel could not start again: " + systemMessage(::GetLastError()) + ".");
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace pembrel::update
