#pragma once

// Installs copies of the fake runtime the way the runtime's installer would (a folder named by
// the version, the client library inside, a registry value pointing at it) and reaches the fake's
// control exports in the very copy that the loader loads.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pembrel::webview2::testing {

enum class Hive { Machine, User };

// Channel identifiers in search order: stable, beta, dev, canary.
inline const wchar_t* const kChannelKeys[] = {
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The fake runtime library built beside the test program.
std::filesystem::path builtFakeRuntime();

// Copies the fake library into <root>/<folderName>/EBWebView/x64 and returns the installation
// folder (<root>/<folderName>).
std::filesystem::path installRuntimeCopy(const std::filesystem::path& root,
                                         const std::wstring& folderName);

// Writes the channel's "EBWebView" value (32-bit view) naming `folder`.
void registerRuntime(Hive hive, int channel, const std::wstring& folder);

// Removes every channel key from both hives (32-bit view).
void clearRuntimeRegistrations();

// The fake's control exports, resolved in a loaded copy of the library that stays loaded while
// this object lives.
class FakeRuntime {
 public:
  explicit FakeRuntime(const std::filesystem::path& library);
  ~FakeRuntime();

  std::string log() const;
  void reset() const;
  void script(const char* key, const char* value) const;
  int liveObjects() const;
  void fire(const char* event, const wchar_t* argument) const;
  // The same at the view made inside `parent`.
  void fireAt(HWND parent, const char* event, const wchar_t* argument) const;
  std::string lastAnswer() const;

 private:
  template <typename F>
  F resolve(const char* name) const;

  HMODULE module_;
};

// Dispatches this thread's messages until `done` holds or 30 seconds pass; returns `done()`.
template <typename Condition>
bool pumpUntil(Condition done) {
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      return false;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace pembrel::webview2::testing
