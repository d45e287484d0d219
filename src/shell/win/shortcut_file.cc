#include "shell/win/shortcut_file.h"

#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include "base/files.h"
#include "base/strings.h"
#include "base/wide_text.h"
#include "base/windows_file_name.h"
#include "browser/webview2/edge/hresult.h"
#include "shell/win/desktop_com.h"
#include "shell/win/shortcut_icon.h"
#include "shell/win/shortcut_link.h"

namespace pembrel::shell::win {

namespace fs = std::filesystem;

namespace {

// More shortcuts of one name than anyone keeps on a desktop: the search ends there.
constexpr int kMostShortcutsOfOneName = 1000;

std::wstring candidateName(const std::wstring& name, int number) {
  return number == 1 ? name + L".lnk" : name + L" (" + std::to_wstring(number) + L").lnk";
}

// Takes the first free shortcut name in `folder` by creating its file, empty, exclusively.
Result<fs::path> reserveShortcutFile(const fs::path& folder, const std::wstring& name) {
  for (int number = 1; number <= kMostShortcutsOfOneName; ++number) {
    const fs::path candidate = folder / candidateName(name, number);
    const HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      return candidate;
    }
    if (const DWORD code = ::GetLastError();
        code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return Error("Pembrel could not create " + fromWide(candidate.native()) + ": " +
                   systemMessage(code));
    }
  }
  return Error("The desktop already holds " + std::to_string(kMostShortcutsOfOneName) +
               " shortcuts named " + quote(fromWide(name)));
}

// The site's icon as an icon file beside the target; none when there is no usable icon, and the
// shortcut then shows the program's own.
Result<fs::path> writeIcon(const DesktopShortcut& shortcut, const std::wstring& name) {
  const std::optional<std::string> icon = iconFileFromPng(shortcut.icon);
  if (!icon) {
    return fs::path();
  }
  const fs::path file = shortcut.target.parent_path() / (name + L".ico");
  if (Status written = replaceFileAtomically(file, *icon); !written) {
    return written.error();
  }
  return file;
}

// Writes the shortcut object on a new thread with an apartment of its own, whatever COM state
// the calling thread is in, and waits for it.
Status saveOnOwnThread(const fs::path& file, const ShellLink& link) {
  Status result;
  std::thread writer([&] {
    const ComApartment apartment;
    if (FAILED(apartment.result())) {
      result =
          Error("HRESULT 0x" + webview2::hex08(static_cast<std::uint32_t>(apartment.result())));
      return;
    }
    result = saveShortcut(file, link);
  });
  writer.join();
  return result;
}

}  // namespace

Status checkShortcutName(std::string_view name) {
  if (!isWindowsFileName(name)) {
    return Error("A shortcut cannot be named " + quote(name));
  }
  return {};
}

Status placeShortcut(const fs::path& folder, const DesktopShortcut& shortcut) {
  if (Status named = checkShortcutName(shortcut.name); !named) {
    return named;
  }
  Result<std::wstring> name = toWide(shortcut.name);
  if (!name) {
    return name.error();
  }
  Result<fs::path> icon = writeIcon(shortcut, name.value());
  if (!icon) {
    return icon.error();
  }
  Result<fs::path> file = reserveShortcutFile(folder, name.value());
  if (!file) {
    return file.error();
  }
  Status saved = saveOnOwnThread(file.value(), ShellLink{shortcut.target, icon.value()});
  if (!saved) {
    // An empty shortcut would start nothing.
    ::DeleteFileW(file.value().c_str());
  }
  return saved;
}

}  // namespace pembrel::shell::win
