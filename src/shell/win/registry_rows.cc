/*
 * Builds a table of registry string values that offer the program as a default browser, and writes
 * such tables for the current user. The table is plain data derived from the executable's path, so
 * it can be inspected without touching the registry. The writer goes row by row and stops at the
 * first failure, with no rollback.
 */
#include "shell/win/registry_rows.h"

#include <windows.h>

#include "base/wide_text.h"

namespace pembrel::shell::win {

namespace {

// An open registry key, closed when it goes away.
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

  HKEY get() const { return key_; }
  // For calls that return a key through a pointer. Use it once per object: a second key would
  // overwrite the first without closing it.
  HKEY* put() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

Error registryError(const std::wstring& key, const std::string& what, LSTATUS code) {
  return Error("Pembrel could not " + what + " the registry key HKEY_CURRENT_USER\\" +
               fromWide(key) + ": " + systemMessage(static_cast<unsigned long>(code)));
}

}  // namespace

std::vector<RegistryRow> defaultBrowserRows(const std::filesystem::path& executable) {
  const std::wstring program = executable.native();
  // The shell puts the address or file in place of %1; quoted, a path with spaces stays one
  // argument.
  const std::wstring openWithArgument = L"\"" + program + L"\" \"%1\"";
  const std::wstring capabilities = L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities";
  // The capabilities refer to the two classes by name, and the last row refers to the capabilities
  // by path, so these strings must change together. The value name in the last row must also match
  // the one in kDefaultAppsPage. "URL Protocol" is empty on purpose: its presence marks the class
  // as a URL scheme.
  return {
      {L"Software\\Classes\\PembrelHTML", L"", L"Pembrel HTML Document"},
      {L"Software\\Classes\\PembrelHTML\\DefaultIcon", L"", program + L",0"},
      {L"Software\\Classes\\PembrelHTML\\shell\\open\\command", L"", openWithArgument},
      {L"Software\\Classes\\PembrelURL", L"", L"Pembrel URL"},
      {L"Software\\Classes\\PembrelURL", L"URL Protocol", L""},
      {L"Software\\Classes\\PembrelURL\\shell\\open\\command", L"", openWithArgument},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel", L"", L"Pembrel"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\shell\\open\\command", L"",
       L"\"" + program + L"\""},
      {capabilities, L"ApplicationName", L"Pembrel"},
      {capabilities, L"ApplicationDescription", L"A tiny browser for Windows"},
      {capabilities + L"\\URLAssociations", L"http", L"PembrelURL"},
      {capabilities + L"\\URLAssociations", L"https", L"PembrelURL"},
      {capabilities + L"\\FileAssociations", L".html", L"PembrelHTML"},
      {capabilities + L"\\FileAssociations", L".htm", L"PembrelHTML"},
      {L"Software\\RegisteredApplications", L"Pembrel", capabilities},
  };
}

Status writeUserRegistryRows(const std::vector<RegistryRow>& rows) {
  for (const RegistryRow& row : rows) {
    // Declared inside the loop so each key is closed before the next row. Rows may share a key;
    // creating it again just opens it.
    RegistryKey key;
    if (const LSTATUS created =
            ::RegCreateKeyExW(HKEY_CURRENT_USER, row.key.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.put(), nullptr);
        created != ERROR_SUCCESS) {
      return registryError(row.key, "create", created);
    }
    // REG_SZ data is counted in bytes and includes its terminating NUL.
    const auto bytes = static_cast<DWORD>((row.data.size() + 1) * sizeof(wchar_t));
    // For the data "Pembrel" the size is (7 + 1) * 2 = 16 bytes. A null name sets the key's
    // default value.
    if (const LSTATUS set =
            ::RegSetValueExW(key.get(), row.name.empty() ? nullptr : row.name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(row.data.c_str()), bytes);
        set != ERROR_SUCCESS) {
      return registryError(row.key, "set a value of", set);
    }
  }
  return {};
}

}  // namespace pembrel::shell::win
