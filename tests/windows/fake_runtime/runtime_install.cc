/*
 * Puts a copy of the fake library where the WebView2 loader looks for an installed runtime, points
 * the registry at it and calls the copy's exported functions by name. The steps go in that order:
 * installRuntimeCopy returns the folder that registerRuntime writes, and FakeRuntime loads the DLL
 * inside it. Windows maps a given DLL path once per process, so the loader and FakeRuntime work on
 * the same state. clearRuntimeRegistrations undoes the registry part, and TemporaryFolder removes
 * the files.
 */
#include "fake_runtime/runtime_install.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pembrel::webview2::testing {

namespace fs = std::filesystem;

namespace {

// HKLM\Software has separate 32-bit and 64-bit views, so writing and deleting must name the same
// one, or the cleanup would miss the key.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

HKEY rootOf(Hive hive) {
  return hive == Hive::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

fs::path programFolder() {
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  return fs::path(std::wstring(module, length)).parent_path();
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = fs::path(temp) / (L"pembrel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter.fetch_add(1)));
  // Process ids are reused, so a folder left by an earlier run may have this name.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  // A destructor must not throw, and removal can fail, for instance while a DLL in the folder is
  // still loaded.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path builtFakeRuntime() {
  return programFolder() / L"EmbeddedBrowserWebView.dll";
}

fs::path installRuntimeCopy(const fs::path& root, const std::wstring& folderName) {
  const fs::path installation = root / folderName;
  const fs::path libraryFolder = installation / L"EBWebView" / L"x64";
  fs::create_directories(libraryFolder);
  fs::copy_file(builtFakeRuntime(), libraryFolder / L"EmbeddedBrowserWebView.dll",
                fs::copy_options::overwrite_existing);
  return installation;
}

void registerRuntime(Hive hive, int channel, const std::wstring& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(rootOf(hive), kChannelKeys[channel], 0, nullptr, 0, KEY_WRITE | kView32,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // REG_SZ sizes are in bytes and include the terminator: a 10-character path takes (10 + 1) * 2 =
  // 22.
  const auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(RegSetValueExW(key, L"EBWebView", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(folder.c_str()), bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void clearRuntimeRegistrations() {
  for (Hive hive : {Hive::Machine, Hive::User}) {
    for (const wchar_t* path : kChannelKeys) {
      RegDeleteKeyExW(rootOf(hive), path, kView32, 0);
    }
  }
}

FakeRuntime::FakeRuntime(const fs::path& library) : module_(LoadLibraryW(library.c_str())) {
  // ASSERT contains a return statement that a constructor does not accept, so a failed load is
  // reported and construction goes on.
  EXPECT_NE(module_, nullptr) << "the fake runtime could not be loaded";
}

FakeRuntime::~FakeRuntime() {
  if (module_ != nullptr) {
    FreeLibrary(module_);
  }
}

template <typename F>
F FakeRuntime::resolve(const char* name) const {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
}

std::string FakeRuntime::log() const {
  return resolve<const char* (*)()>("FakeRuntimeLog")();
}

void FakeRuntime::reset() const {
  resolve<void (*)()>("FakeRuntimeReset")();
}

void FakeRuntime::script(const char* key, const char* value) const {
  resolve<void (*)(const char*, const char*)>("FakeRuntimeScript")(key, value);
}

int FakeRuntime::liveObjects() const {
  return resolve<int (*)()>("FakeRuntimeLiveObjects")();
}

void FakeRuntime::fire(const char* event, const wchar_t* argument) const {
  resolve<void (*)(const char*, const wchar_t*)>("FakeRuntimeFire")(event, argument);
}

void FakeRuntime::fireAt(HWND parent, const char* event, const wchar_t* argument) const {
  resolve<void (*)(HWND, const char*, const wchar_t*)>("FakeRuntimeFireAt")(parent, event,
                                                                            argument);
}

std::string FakeRuntime::lastAnswer() const {
  return resolve<const char* (*)()>("FakeRuntimeLastAnswer")();
}

}  // namespace pembrel::webview2::testing
