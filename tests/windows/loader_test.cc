/*
 * Exercises the search for an installed WebView2 client library, and the creation of an
 * environment from it, against copies of a fake runtime in a temporary folder. One fixture starts
 * and ends each test with no runtime registered; a second builds on it by installing and
 * registering one copy and loading that copy's library. The environment tests script a result or
 * set options, start the creation and then dispatch messages, because the completion comes through
 * the message queue. What the runtime received is read back from its log.
 */
#include "browser/webview2/loader/loader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/webview2/loader/runtime_search.h"
#include "fake_runtime/runtime_install.h"

namespace pembrel::webview2 {
namespace {

using testing::clearRuntimeRegistrations;
using testing::FakeRuntime;
using testing::Hive;
using testing::installRuntimeCopy;
using testing::registerRuntime;
using testing::TemporaryFolder;

constexpr int kStable = 0;
constexpr int kBeta = 1;
constexpr int kCanary = 3;

class RuntimeSearch : public ::testing::Test {
 protected:
  // Clearing before the test as well as after it keeps a registration left by an aborted run from
  // being found.
  void SetUp() override { clearRuntimeRegistrations(); }
  void TearDown() override { clearRuntimeRegistrations(); }

  // Answers the folder to register, not the library's path: the library lies below it in
  // EBWebView\x64. The folder's name matters, since the search reads the version from it.
  std::wstring install(const std::wstring& folderName) {
    return installRuntimeCopy(root_.path(), folderName).wstring();
  }

  // A fixture member lives until after TearDown, so the registrations are gone before this object
  // is.
  TemporaryFolder root_;
};

TEST_F(RuntimeSearch, NothingRegisteredIsNoWebView2Found) {
  Result<ClientDll> found = findInstalledClientDll(false);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message(), "no webview2 found");
  // The same absence is an error from the search but a success with empty text from the version
  // query, so a caller has to test for the empty text.
  Result<std::string> version = GetAvailableCoreWebView2BrowserVersionString("");
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version.value(), "");
}

TEST_F(RuntimeSearch, PerUserInstallationIsFoundWhenTheMachineHasNone) {
  const std::wstring folder = install(L"120.0.2210.91");
  registerRuntime(Hive::User, kStable, folder);
  Result<ClientDll> found = findInstalledClientDll(false);
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(versionText(found.value().version), "120.0.2210.91");
  EXPECT_EQ(found.value().path,
            std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll");
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString("").value(), "120.0.2210.91");
}

TEST_F(RuntimeSearch, UnusableRegistrationsAreSkippedForTheNextChannel) {
  struct Case {
    const char* what;
    std::wstring stableFolder;
  };
  // Each folder fails a different check. The third has a proper version for its name but is only
  // composed here, not installed, so no library lies in it.
  const std::wstring tooOld = install(L"85.0.564.68");
  const std::wstring notAVersion = install(L"Application");
  const std::wstring noLibrary = (root_.path() / L"121.0.1.0").wstring();
  const std::wstring beta = install(L"121.0.2277.4");
  const Case cases[] = {
      {"below the minimum version", tooOld},
      {"a folder name that is not a version", notAVersion},
      {"a folder without the client library", noLibrary},
      {"an empty value", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRuntimeRegistrations();
    // The stable registration is machine-wide and so is looked at before the per-user beta one;
    // beta can only be the answer if the stable one was passed over.
    registerRuntime(Hive::Machine, kStable, c.stableFolder);
    registerRuntime(Hive::User, kBeta, beta);
    Result<ClientDll> found = findInstalledClientDll(false);
    ASSERT_TRUE(found.ok()) << found.error().message();
    EXPECT_EQ(versionText(found.value().version), "121.0.2277.4 beta");
  }
}

TEST_F(RuntimeSearch, MachineWideComesBeforePerUserAndStableBeforeCanary) {
  registerRuntime(Hive::User, kStable, install(L"122.0.0.1"));
  registerRuntime(Hive::Machine, kStable, install(L"123.0.0.1"));
  registerRuntime(Hive::Machine, kCanary, install(L"130.0.0.1"));
  // The order of channels decides, not the highest version: canary's 130 loses to stable's 123
  // here and wins only when the argument is true.
  EXPECT_EQ(versionText(findInstalledClientDll(false).value().version), "123.0.0.1");
  EXPECT_EQ(versionText(findInstalledClientDll(true).value().version), "130.0.0.1 canary");
}

TEST_F(RuntimeSearch, FixedVersionFolderReportsItsLibrarysProductVersion) {
  // The name "fixed" holds no version and nothing is registered, so the expected number can only
  // come from the library file itself.
  const std::wstring folder = install(L"fixed");
  Result<std::string> version =
      GetAvailableCoreWebView2BrowserVersionString(std::filesystem::path(folder).string());
  ASSERT_TRUE(version.ok()) << version.error().message();
  EXPECT_EQ(version.value(), "120.0.2210.91");
  Result<std::string> missing =
      GetAvailableCoreWebView2BrowserVersionString((root_.path() / L"elsewhere").string());
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.value(), "");
}

class EnvironmentCreation : public RuntimeSearch {
 protected:
  void SetUp() override {
    RuntimeSearch::SetUp();
    // The order matters: FakeRuntime is given the path of a library that exists only once the copy
    // is installed.
    folder_ = install(L"124.0.0.1");
    registerRuntime(Hive::User, kStable, folder_);
    runtime_ = std::make_unique<FakeRuntime>(std::filesystem::path(folder_) / L"EBWebView" /
                                             L"x64" / L"EmbeddedBrowserWebView.dll");
    // The arrow calls the fake's own reset; the dot in TearDown destroys the fake.
    runtime_->reset();
  }
  void TearDown() override {
    runtime_.reset();
    RuntimeSearch::TearDown();
  }

  std::wstring folder_;
  std::unique_ptr<FakeRuntime> runtime_;
};

TEST_F(EnvironmentCreation, OptionsReachTheRuntimeInOrderAndTheEnvironmentArrivesLater) {
  // A variable set from outside must not redirect the runtime.
  _wputenv_s(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\elsewhere");
  // E_PENDING is neither success nor a value the test expects, so S_OK below proves that the
  // handler stored it.
  HRESULT result = E_PENDING;
  bool arrived = false;
  bool hadEnvironment = false;
  Status started = CreateCoreWebView2EnvironmentWithOptions(
      [&](HRESULT code, ICoreWebView2Environment* environment) {
        arrived = true;
        result = code;
        hadEnvironment = environment != nullptr;
      },
      {WithUserDataFolder("C:\\first"), WithAdditionalBrowserArguments("--a --b"),
       WithUserDataFolder("C:\\profile\\WebView2"), WithBrowserExtensionsEnabled(true)});
  ASSERT_TRUE(started.ok()) << started.error().message();
  EXPECT_FALSE(arrived) << "the completion must come through the message queue";
  ASSERT_TRUE(testing::pumpUntil([&] { return arrived; }));
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(hadEnvironment);
  // The user data folder is given twice and the later one wins: the log shows C:\profile\WebView2,
  // not C:\first. "fixed=0" shows that the variable did not redirect the runtime.
  EXPECT_EQ(runtime_->log(),
            "entry check=1 fixed=0 data=C:\\profile\\WebView2\n"
            "options args=--a --b language= target=86.0.616.0 sso=0 setter=1 args-after=--a --b "
            "exclusive=0 extensions=1\n");
  const char* cleared = std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  EXPECT_TRUE(cleared == nullptr || *cleared == '\0');
  // The last references may be released from the queue, so messages are dispatched until the count
  // reaches zero.
  EXPECT_TRUE(testing::pumpUntil([&] { return runtime_->liveObjects() == 0; }));
}

TEST_F(EnvironmentCreation, AFailureCodeReachesTheHandlerWithoutAnEnvironment) {
  runtime_->script("environment-result", "80004005");
  // The starting values are the opposite of the expected ones, so a handler that stored nothing
  // would fail the test.
  HRESULT result = S_OK;
  bool arrived = false;
  bool hadEnvironment = true;
  // Starting still succeeds here; the scripted 80004005, which is E_FAIL, reaches only the
  // handler.
  ASSERT_TRUE(CreateCoreWebView2EnvironmentWithOptions(
                  [&](HRESULT code, ICoreWebView2Environment* environment) {
                    arrived = true;
                    result = code;
                    hadEnvironment = environment != nullptr;
                  },
                  {})
                  .ok());
  ASSERT_TRUE(testing::pumpUntil([&] { return arrived; }));
  EXPECT_EQ(result, E_FAIL);
  EXPECT_FALSE(hadEnvironment);
}

TEST_F(EnvironmentCreation, ARefusedCreationIsAnErrorAndTheHandlerIsNeverCalled) {
  // This result is scripted for the entry call itself, so the failure comes back from the start
  // rather than through the handler.
  runtime_->script("entry-result", "80070005");
  bool called = false;
  Status started = CreateCoreWebView2EnvironmentWithOptions(
      [&](HRESULT, ICoreWebView2Environment*) { called = true; }, {});
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().message(), "");
  MSG message;
  // Empties the queue, so that a completion posted in spite of the error would run and set the
  // flag.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  EXPECT_FALSE(called);
}

TEST_F(EnvironmentCreation, NoRuntimeMeansNoWebView2Found) {
  // Undoes the registration made by SetUp; the copy stays on disk and loaded, but the search no
  // longer finds it.
  clearRuntimeRegistrations();
  Status started =
      CreateCoreWebView2EnvironmentWithOptions([](HRESULT, ICoreWebView2Environment*) {}, {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message(), "no webview2 found");
}

}  // namespace
}  // namespace pembrel::webview2
