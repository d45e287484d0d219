/*
 * Locates the client library of a WebView2 runtime, through the updater's registry keys or inside
 * a given folder. The installed search tries each channel in two hives; an attempt opens the key,
 * reads the folder, takes the version from the folder's name and checks that the library exists.
 * An attempt ends in a library, an empty optional for absence, or an error: absence moves on to
 * the next place and an error ends the search. When nothing is found, callers get the shared
 * noWebView2Found error, which they can compare against.
 */
#include "browser/webview2/loader/runtime_search.h"

#include <windows.h>

#include <optional>

#include "base/wide_text.h"

namespace pembrel::webview2 {

namespace fs = std::filesystem;

namespace {

// KEY_READ with KEY_WOW64_32KEY: the runtime's installer writes the 32-bit view.
constexpr REGSAM kRegistryAccess = 0x20219;

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) {
      ::RegCloseKey(key_);
    }
  }
  // For one open call on a fresh object: a handle already held would be overwritten without being
  // closed.
  HKEY* put() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Parsed on first use and then kept. It calls value() without a check, so kMinimumRuntimeVersion
// must stay a text that parseVersion accepts.
Version minimumVersion() {
  static const Version minimum = parseVersion(kMinimumRuntimeVersion).value();
  return minimum;
}

Error registryError(LONG code) {
  return Error(systemMessage(static_cast<unsigned long>(code)));
}

// The installation folder a key names, or none when the value is missing or empty.
Result<std::optional<std::wstring>> readInstallFolder(HKEY key) {
  DWORD bytes = 0;
  // With no buffer this call just reports the size in bytes.
  LONG status = ::RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  if (status == ERROR_FILE_NOT_FOUND) {
    return std::optional<std::wstring>();
  }
  if (status != ERROR_SUCCESS) {
    return registryError(status);
  }
  // One character more than reported: 20 bytes give 20 / 2 + 1 = 11 characters. The next line
  // passes this larger capacity to the second read.
  std::wstring folder(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
  status =
      ::RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, folder.data(), &bytes);
  // The value can disappear between the two reads, so absence is handled again.
  if (status == ERROR_FILE_NOT_FOUND) {
    return std::optional<std::wstring>();
  }
  if (status != ERROR_SUCCESS) {
    return registryError(status);
  }
  // Drops the terminator and the spare characters, which would otherwise become part of the path.
  folder.resize(wcsnlen(folder.c_str(), folder.size()));
  if (folder.empty()) {
    return std::optional<std::wstring>();
  }
  return std::optional<std::wstring>(std::move(folder));
}

Result<bool> fileExists(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    // A missing parent folder counts as a missing file; other failures, such as denied access, are
    // errors.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return false;
    }
    return Error(systemMessage(code));
  }
  // A directory of that name does not count as the library.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One channel in one hive: the library, none when absent there, or another error.
Result<std::optional<ClientDll>> findInstalledClientDllForChannel(HKEY hive,
                                                                  const wchar_t* identifier) {
  RegistryKey key;
  const std::wstring path = std::wstring(kClientStateKey) + identifier;
  if (const LONG status = ::RegOpenKeyExW(hive, path.c_str(), 0, kRegistryAccess, key.put());
      status != ERROR_SUCCESS) {
    if (status == ERROR_FILE_NOT_FOUND) {
      return std::optional<ClientDll>();
    }
    return registryError(status);
  }
  Result<std::optional<std::wstring>> folder = readInstallFolder(key.get());
  if (!folder) {
    return folder.error();
  }
  if (!folder.value()) {
    return std::optional<ClientDll>();
  }
  fs::path installation(*folder.value());
  // A path ending in a separator has an empty last name. Taking the parent turns
  // "C:\X\120.0.2210.91\" into "C:\X\120.0.2210.91", whose last name is the version.
  if (!installation.has_filename()) {
    installation = installation.parent_path();
  }
  Result<Version> version = parseVersion(fromWide(installation.filename().wstring()));
  if (!version || compareVersions(version.value(), minimumVersion()) < 0) {
    return std::optional<ClientDll>();
  }
  const fs::path library = clientDllIn(installation);
  Result<bool> exists = fileExists(library);
  if (!exists) {
    return exists.error();
  }
  if (!exists.value()) {
    return std::optional<ClientDll>();
  }
  return std::optional<ClientDll>(ClientDll{library, version.value()});
}

}  // namespace

const Error& noWebView2Found() {
  static const Error error("no webview2 found");
  return error;
}

fs::path clientDllIn(const fs::path& folder) {
  return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

Result<ClientDll> findInstalledClientDll(bool preferCanary) {
  constexpr std::size_t kCount = std::size(kReleaseChannels);
  for (std::size_t i = 0; i < kCount; ++i) {
    // With four channels, `preferCanary` turns the indexes 0, 1, 2, 3 into 3, 2, 1, 0: canary,
    // dev, beta, stable.
    const ReleaseChannel& channel = kReleaseChannels[preferCanary ? kCount - 1 - i : i];
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      Result<std::optional<ClientDll>> found =
          findInstalledClientDllForChannel(hive, channel.identifier);
      if (!found) {
        return found.error();
      }
      if (found.value()) {
        ClientDll dll = *found.value();
        // The channel comes from the table entry that matched and replaces whatever the folder
        // name gave; for stable it is empty.
        dll.version.channel = channel.name;
        return dll;
      }
    }
  }
  return noWebView2Found();
}

Result<ClientDll> findEmbeddedClientDll(const fs::path& folder) {
  fs::path base = folder;
  if (base.is_relative()) {
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A result equal to the buffer size means that the path was cut off, so it is refused like a
    // failure.
    if (length == 0 || length >= MAX_PATH) {
      return Error(systemMessage(::GetLastError()));
    }
    // For an executable C:\App\app.exe, the folder "runtime" becomes C:\App\runtime. The current
    // directory plays no part.
    base = fs::path(std::wstring(module, length)).parent_path() / folder;
  }
  const fs::path library = clientDllIn(base);
  Result<bool> exists = fileExists(library);
  if (!exists) {
    return exists.error();
  }
  if (!exists.value()) {
    return noWebView2Found();
  }
  return ClientDll{library, {}};
}

}  // namespace pembrel::webview2
