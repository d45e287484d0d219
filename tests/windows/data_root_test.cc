// The data root read from the environment as Windows keeps it (UTF-16), for user folders whose
// names are outside the ANSI code page.

#include "app/data_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace pembrel {
namespace {

// Sets a variable for one test and puts its old value back afterwards.
class VariableSet {
 public:
  explicit VariableSet(const wchar_t* name) : name_(name) {
    const wchar_t* value = ::_wgetenv(name);
    old_ = value ? value : L"";
  }
  ~VariableSet() { ::_wputenv_s(name_, old_.c_str()); }
  VariableSet(const VariableSet&) = delete;
  VariableSet& operator=(const VariableSet&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
};

TEST(DataRoot, TakesFolderNamesInAnyLetters) {
  struct Case {
    const wchar_t* dataDir;
    const wchar_t* appData;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"", L"C:\\Users\\Jos\u00e9 \u65e5\\AppData\\Roaming",
       L"C:\\Users\\Jos\u00e9 \u65e5\\AppData\\Roaming\\Pembrel"},
      {L"C:\\Daten\\\u00dcbung \u0416", L"C:\\Users\\u\\AppData\\Roaming",
       L"C:\\Daten\\\u00dcbung \u0416"},
  };
  const VariableSet dataDir(L"PEMBREL_DATA_DIR");
  const VariableSet appData(L"AppData");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.expected)));
    ASSERT_EQ(::_wputenv_s(L"PEMBREL_DATA_DIR", c.dataDir), 0);
    ASSERT_EQ(::_wputenv_s(L"AppData", c.appData), 0);
    Result<std::filesystem::path> root = app::dataRoot(app::Environment::current());
    ASSERT_TRUE(root) << root.error().message();
    EXPECT_EQ(root.value().wstring(), c.expected);
  }
}

}  // namespace
}  // namespace pembrel
