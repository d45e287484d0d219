#include <windows.h>

#include "base/wide_text.h"
#include "update/restart.h"

namespace pembrel::update {

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with backslashes
// doubled only where they precede a quote.
void appendQuoted(std::wstring& line, std::wstring_view argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += character;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

Status startNewInstance(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments) {
  std::wstring line;
  appendQuoted(line, executable.native());
  for (const std::string& argument : arguments) {
    Result<std::wstring> wide = toWide(argument);
    if (!wide) {
      return Error::wrap("Pembrel could not start again: %w", wide.error());
    }
    line += L' ';
    appendQuoted(line, wide.value());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return Error("Pembrel could not start again: " + systemMessage(::GetLastError()) + ".");
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace pembrel::update
