// Opening files and addresses through the Windows shell, Explorer's command line and the
// interface language.
#include "shell/win/desktop_open.h"

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>  // first: the shell headers build on its types
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "desktop_test_support.h"
#include "extension/temp_folder.h"
#include "shell/win/desktop_language.h"
#include "shell/win/desktop_windows.h"

namespace pembrel::shell::win {
namespace {

namespace fs = std::filesystem;
using extension::testing::TempFolder;
using testing::OpenRecorder;

std::string utf8(const fs::path& path) {
  return fromWide(path.native());
}

fs::path makeFile(const fs::path& path) {
  std::ofstream(path) << "content";
  return path;
}

TEST(ShellOpen, HandsFilesAndAddressesToTheirHandlerAsOneArgument) {
  OpenRecorder handler(L"pembrel-test", L".pembreltest");
  TempFolder folder;
  WindowsDesktopIntegration desktop(L"C:\\pembrel.exe");
  // Names the shell or a command line could read more into than one file.
  const std::vector<std::string> targets = {
      utf8(makeFile(folder / L"plain.pembreltest")),
      utf8(makeFile(folder / L"two words & more.pembreltest")),
      utf8(makeFile(folder / L"100% ^caret (x) 'quote'.pembreltest")),
      utf8(makeFile(folder / L"\u00fcn\u00efc\u00f6de \u6587.pembreltest")),
      "pembrel-test:page?a=1&b=two%20words",
  };
  for (const std::string& target : targets) {
    const Status opened = desktop.shellOpen(target);
    EXPECT_TRUE(opened) << opened.error().message();
  }
  const Status withProgram = desktop.openPath(targets[1], /*select=*/false);
  EXPECT_TRUE(withProgram) << withProgram.error().message();

  std::vector<std::string> expected = targets;
  expected.push_back(targets[1]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(handler.waitForOpens(static_cast<int>(expected.size())), expected);
}

TEST(ShellOpen, FailuresCarryTheTargetAndTheShellsCode) {
  TempFolder folder;
  const std::string unassociated = utf8(makeFile(folder / L"data.pembrel-unassociated"));
  const std::string missing = utf8(folder / L"missing.pembreltest");
  struct Case {
    std::string target;
    std::string message;
  };
  const std::vector<Case> cases = {
      {unassociated, "Windows could not open " + unassociated + " (code 31)"},
      {missing, "Windows could not open " + missing + " (code 2)"},
      {std::string("a\0b", 3), "The text \"a\\x00b\" contains a NUL character."},
  };
  for (const Case& c : cases) {
    const Status opened = shellOpen(c.target, "");
    ASSERT_FALSE(opened) << c.target;
    EXPECT_EQ(opened.error().message(), c.message);
  }
}

TEST(OpenPath, AnEmptyPathStartsNothing) {
  for (const bool select : {false, true}) {
    const Status opened = openPath("", select);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "No file selected");
  }
}

// Explorer reads its command line back by the C runtime's rules: the program, "/select," and the
// path as one argument, whatever the path holds.
TEST(OpenPath, ExplorerGetsThePathAsOneQuotedArgument) {
  const fs::path explorer = L"C:\\windows\\explorer.exe";
  const std::vector<std::wstring> paths = {
      L"C:\\Users\\me\\Downloads\\report.pdf",
      L"C:\\Users\\me\\My Downloads\\a,b.txt",
      L"C:\\Users\\me\\Downloads\\",
      L"\\\\server\\share\\two words\\x \"y\".txt",
      L"/select,C:\\other",
  };
  for (const std::wstring& path : paths) {
    const std::wstring line = explorerSelectCommandLine(explorer, path);
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    const std::vector<std::wstring> parsed(arguments, arguments + count);
    ::LocalFree(arguments);
    EXPECT_EQ(parsed, (std::vector<std::wstring>{explorer.native(), L"/select,", path}))
        << fromWide(line);
    // A bare comma or switch would be Explorer's to interpret.
    EXPECT_EQ(line.back(), L'"') << fromWide(line);
  }
}

TEST(UiLocale, TheFirstPreferredLanguageOrEnglish) {
  struct Case {
    std::wstring names;
    std::string first;
  };
  const std::vector<Case> cases = {
      {std::wstring(L"de-CH\0fr-CH\0\0", 13), "de-CH"},
      {std::wstring(L"en-US\0\0", 7), "en-US"},
      {std::wstring(L"\0", 1), "en"},
      {L"", "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstLanguage(c.names), c.first);
  }
  // Whatever the system reports is a language tag.
  const std::string locale = uiLocale();
  ASSERT_FALSE(locale.empty());
  EXPECT_EQ(
      locale.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"),
      std::string::npos)
      << locale;
}

}  // namespace
}  // namespace pembrel::shell::win
