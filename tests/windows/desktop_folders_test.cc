// Where the browser keeps its data on Windows, and how it finds its own program.
#include "shell/win/desktop_folders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "app/data_root.h"
#include "desktop_test_support.h"
#include "extension/temp_folder.h"
#include "shell/win/desktop_windows.h"

namespace pembrel::shell::win {
namespace {

namespace fs = std::filesystem;
using extension::testing::TempFolder;
using testing::ScopedVariable;

TEST(DataFolders, TheDataRootAndTheAppsAreInTheRoamingApplicationData) {
  TempFolder appData;
  // AppData points into a temporary folder for this test. The folder is declared first, so it
  // still exists when the variable is restored.
  const ScopedVariable configuration(L"AppData", appData.path().c_str());
  // A null value leaves the variable unset, so an override on the developer's machine cannot win
  // over AppData.
  const ScopedVariable noOverride(L"PEMBREL_DATA_DIR", nullptr);

  Result<fs::path> root = app::dataRoot(app::Environment::current());
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root.value(), appData.path() / L"Pembrel");

  Result<fs::path> apps = WindowsDesktopIntegration(L"C:\\pembrel.exe").appsFolder();
  ASSERT_TRUE(apps) << apps.error().message();
  EXPECT_EQ(apps.value(), appData.path() / L"Pembrel" / L"Apps");
}

// Windows keeps the environment in UTF-16: user folders whose names are outside the ANSI code
// page must arrive whole.
TEST(DataFolders, TheDataRootTakesFolderNamesInAnyLetters) {
  struct Case {
    const wchar_t* dataDir;
    const wchar_t* appData;
    std::wstring expected;
  };
  // Without an override the root is AppData plus "Pembrel"; with one, the given folder is the root
  // itself and nothing is appended.
  const Case cases[] = {
      {nullptr, L"C:\\Users\\Jos\u00e9 \u65e5\\AppData\\Roaming",
       L"C:\\Users\\Jos\u00e9 \u65e5\\AppData\\Roaming\\Pembrel"},
      {L"C:\\Daten\\\u00dcbung \u0416", L"C:\\Users\\u\\AppData\\Roaming",
       L"C:\\Daten\\\u00dcbung \u0416"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    // Both variables are scoped to one round of the loop, so no case inherits the values of the
    // one before.
    const ScopedVariable dataFolder(L"PEMBREL_DATA_DIR", c.dataDir);
    const ScopedVariable configuration(L"AppData", c.appData);
    Result<fs::path> root = app::dataRoot(app::Environment::current());
    ASSERT_TRUE(root) << root.error().message();
    // Comparing wide strings avoids a conversion through the ANSI code page, which could lose
    // these letters.
    EXPECT_EQ(root.value().wstring(), c.expected);
  }
}

TEST(DataFolders, WithoutAnAbsoluteAppDataThereIsNoFolderToUse) {
  // The cast gives both list elements the type const wchar_t*, without which the loop's list type
  // could not be deduced. A relative folder is refused just like a missing one.
  for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"relative\\folder"}) {
    const ScopedVariable configuration(L"AppData", value);
    const ScopedVariable noOverride(L"PEMBREL_DATA_DIR", nullptr);
    Result<fs::path> root = app::dataRoot(app::Environment::current());
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message(), "Pembrel could not find the user's configuration folder");
    // The apps folder hangs below the data root, so it fails with the same message.
    Result<fs::path> apps = WindowsDesktopIntegration(L"C:\\pembrel.exe").appsFolder();
    ASSERT_FALSE(apps);
    EXPECT_EQ(apps.error().message(), "Pembrel could not find the user's configuration folder");
  }
}

TEST(DataFolders, TheRunningProgramIsThisTest) {
  Result<fs::path> program = runningExecutable();
  ASSERT_TRUE(program) << program.error().message();
  EXPECT_TRUE(program.value().is_absolute());
  // The expected name is that of the test program, so renaming its build target means changing
  // this line as well.
  EXPECT_EQ(program.value().filename(), L"windows_desktop_test.exe");
  EXPECT_TRUE(fs::is_regular_file(program.value()));
}

}  // namespace
}  // namespace pembrel::shell::win
