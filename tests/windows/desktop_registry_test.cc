// The registry entries of a candidate default browser, read back the two ways Windows offers: the
// registry API and the "reg" program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "desktop_test_support.h"
#include "shell/win/desktop_windows.h"

namespace pembrel::shell::win {
namespace {

using testing::OpenRecorder;
using testing::outputOf;

struct Row {
  std::wstring key;
  std::wstring name;
  std::wstring data;
};

// A program path with a space: the command lines must keep it one argument.
constexpr const wchar_t* kProgram = L"C:\\Program Files\\Pembrel\\pembrel.exe";

const std::vector<Row>& expectedRows() {
  static const std::vector<Row> rows = {
      {L"Software\\Classes\\PembrelHTML", L"", L"Pembrel HTML Document"},
      {L"Software\\Classes\\PembrelHTML\\DefaultIcon", L"",
       L"C:\\Program Files\\Pembrel\\pembrel.exe,0"},
      {L"Software\\Classes\\PembrelHTML\\shell\\open\\command", L"",
       L"\"C:\\Program Files\\Pembrel\\pembrel.exe\" \"%1\""},
      {L"Software\\Classes\\PembrelURL", L"", L"Pembrel URL"},
      {L"Software\\Classes\\PembrelURL", L"URL Protocol", L""},
      {L"Software\\Classes\\PembrelURL\\shell\\open\\command", L"",
       L"\"C:\\Program Files\\Pembrel\\pembrel.exe\" \"%1\""},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel", L"", L"Pembrel"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\shell\\open\\command", L"",
       L"\"C:\\Program Files\\Pembrel\\pembrel.exe\""},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities", L"ApplicationName",
       L"Pembrel"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities", L"ApplicationDescription",
       L"A tiny browser for Windows"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities\\URLAssociations", L"http",
       L"PembrelURL"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities\\URLAssociations", L"https",
       L"PembrelURL"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities\\FileAssociations", L".html",
       L"PembrelHTML"},
      {L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities\\FileAssociations", L".htm",
       L"PembrelHTML"},
      {L"Software\\RegisteredApplications", L"Pembrel",
       L"Software\\Clients\\StartMenuInternet\\Pembrel\\Capabilities"},
  };
  return rows;
}

// The value through the registry API; only a string value is read.
std::wstring apiValue(const Row& row) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, row.key.c_str(),
                                        row.name.empty() ? nullptr : row.name.c_str(),
                                        RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, data, &size);
  if (status != ERROR_SUCCESS) {
    return L"<no string value: " + std::to_wstring(status) + L">";
  }
  return std::wstring(data, size / sizeof(wchar_t) - 1);
}

// The value as "reg query" prints it: a line of the name ("(Default)" for the key's own value),
// the type and the data, four spaces apart.
std::string regValue(const Row& row) {
  std::wstring command = L"reg.exe query \"HKCU\\" + row.key + L"\" ";
  command += row.name.empty() ? L"/ve" : L"/v \"" + row.name + L"\"";
  const std::string output = outputOf(command);
  const std::string name = row.name.empty() ? "(Default)" : fromWide(row.name);
  const std::string prefix = "    " + name + "    REG_SZ    ";
  std::string found = "<not listed>";
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end;
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // An empty value may lose the spaces after its type.
    if (line.starts_with(prefix) || line + "    " == prefix) {
      found = line.size() > prefix.size() ? line.substr(prefix.size()) : "";
    }
    start = end + 1;
  }
  return found;
}

void expectRowsWritten() {
  for (const Row& row : expectedRows()) {
    SCOPED_TRACE(fromWide(row.key) + " " + fromWide(row.name));
    EXPECT_EQ(fromWide(apiValue(row)), fromWide(row.data));
    EXPECT_EQ(regValue(row), fromWide(row.data));
  }
}

TEST(DefaultBrowser, WritesItsRowsForTheUserAndOpensTheSettingsPageEachTime) {
  // Windows' settings application stands in for the handler of its scheme.
  OpenRecorder settings(L"ms-settings", L".pembrel-settings-unused");
  WindowsDesktopIntegration desktop(kProgram);

  const Status first = desktop.registerDefaultBrowser();
  ASSERT_TRUE(first) << first.error().message();
  expectRowsWritten();
  EXPECT_EQ(settings.waitForOpens(1),
            std::vector<std::string>{"ms-settings:defaultapps?registeredAppUser=Pembrel"});

  // A row changed since is written again.
  const std::wstring stale = L"stale";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, expectedRows()[2].key.c_str(), nullptr, REG_SZ,
                              stale.c_str(), static_cast<DWORD>((stale.size() + 1) * 2)),
            ERROR_SUCCESS);
  const Status second = desktop.registerDefaultBrowser();
  ASSERT_TRUE(second) << second.error().message();
  expectRowsWritten();
  EXPECT_EQ(settings.waitForOpens(2),
            std::vector<std::string>(2, "ms-settings:defaultapps?registeredAppUser=Pembrel"));
}

}  // namespace
}  // namespace pembrel::shell::win
