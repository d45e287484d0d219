/*
 * Converts text between UTF-8 and UTF-16 and fetches Windows error messages as UTF-8. Both
 * conversions call the Windows function twice, first with no buffer to learn the size and then to
 * fill a string of that size. systemMessage passes the UTF-16 text it receives through fromWide.
 */
#include "base/wide_text.h"

#include <windows.h>

#include <cstdio>

#include "base/strings.h"

namespace pembrel {

Result<std::wstring> toWide(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return Error("The text " + quote(text) + " contains a NUL character.");
  }
  // MultiByteToWideChar fails on a length of zero, so without this an empty text would be reported
  // as invalid UTF-8.
  if (text.empty()) {
    return std::wstring();
  }
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) {
    return Error("The text " + quote(text) + " is not valid UTF-8.");
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  return wide;
}

std::string fromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

std::string systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast and the LocalFree below. IGNORE_INSERTS keeps placeholders such as %1 as text, since no
  // arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) {
    message = fromWide(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
  }
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  // Reached when there was no message and also when trimming left nothing. The text takes 15
  // characters, 8 hex digits and a NUL, 24 of the 32 bytes.
  if (message.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "system error 0x%08lx", code);
    message = fallback;
  }
  return message;
}

}  // namespace pembrel
