// The program's parts joined as pembrel.exe joins them: the controller on the Win32 shell and
// the fake WebView2 runtime, with a second start of the real program handing its arguments over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/entry.h"
#include "base/wide_text.h"
#include "fake_runtime/runtime_install.h"
#include "fakes/fake_host.h"
#include "shell/win/desktop_application.h"

namespace pembrel {
namespace {

namespace fake = webview2::testing;
using namespace std::chrono_literals;

std::filesystem::path besideThisProgram(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path() / name;
}

// Starts a program, waits for it to end and answers its exit status.
DWORD runToEnd(const std::filesystem::path& program, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return 9999;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 9999;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::clearRuntimeRegistrations();
    const std::filesystem::path installation =
        fake::installRuntimeCopy(root_.path(), L"125.0.2535.51");
    fake::registerRuntime(fake::Hive::User, 0, installation.wstring());
    runtime_ = std::make_unique<fake::FakeRuntime>(installation / L"EBWebView" / L"x64" /
                                                   L"EmbeddedBrowserWebView.dll");
    runtime_->reset();
    // The later launch inherits it, and so finds this instance.
    _putenv_s("PEMBREL_DATA_DIR", (root_.path() / "Data root").string().c_str());
  }

  void TearDown() override {
    _putenv_s("PEMBREL_DATA_DIR", "");
    runtime_.reset();
    fake::clearRuntimeRegistrations();
  }

  // Runs `work` on the program's main thread and answers its result.
  template <typename Work>
  auto onMainThread(Work work) {
    return shell::invokeSync(*application_.load(), work);
  }

  // Waits (on this thread) until the runtime's log holds `text` after `from`.
  bool waitForLog(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (onMainThread([&] { return runtime_->log().find(text, from) != std::string::npos; })) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void fromPage(HWND window, const std::wstring& message) {
    onMainThread([&] {
      runtime_->fireAt(window, "web-message", message.c_str());
      return true;
    });
  }

  fake::TemporaryFolder root_;
  std::unique_ptr<fake::FakeRuntime> runtime_;
  std::atomic<shell::Application*> application_{nullptr};
};

TEST_F(ProgramTest, TheFrontEndGetsItsStateAnswersCallsAndASecondStartHandsOver) {
  fakes::FakeHostModule hosts;
  app::Platform platform;
  platform.makeApplication = [this](shell::ApplicationOptions options,
                                    const std::filesystem::path&) {
    std::unique_ptr<shell::Application> made = shell::win::makeApplication(std::move(options), {});
    application_ = made.get();
    return made;
  };
  platform.hosts = &hosts;
  platform.environment = app::Environment::current();
  platform.executable = besideThisProgram(L"windows_program_test.exe");
  platform.frontEnd = [](const shell::AssetRequest&) -> std::optional<shell::AssetResponse> {
    return shell::AssetResponse{200, "text/html", "<p>front end</p>"};
  };
  // No update check leaves this computer: nothing listens on the discard port.
  platform.updateService.address = "http://127.0.0.1:9";

  std::atomic<bool> finished = false;
  // Plays the front end's page; whatever happens, the program is told to quit afterwards.
  const auto playPage = [&] {
    ASSERT_TRUE(waitForLog("webview.Navigate https://pembrel.localhost/"));
    const HWND window = FindWindowW(L"PembrelWindow", L"Pembrel");
    ASSERT_NE(window, nullptr);

    fromPage(window, LR"({"type":"ready"})");
    fromPage(window, LR"({"type":"call","id":1,"method":"Snapshot","args":[]})");
    EXPECT_TRUE(waitForLog(R"("id":1,"result":{)")) << runtime_->log();
    fromPage(window,
             LR"({"type":"call","id":2,"method":"Command","args":["no-such-command","",""]})");
    EXPECT_TRUE(waitForLog(R"("id":2,"error":"Unknown command: no-such-command")"))
        << runtime_->log();
    // A change after "ready" reaches the page as the state event.
    fromPage(window, LR"({"type":"call","id":3,"method":"Command","args":["new-tab","",""]})");
    EXPECT_TRUE(waitForLog(R"("name":"browser:state")")) << runtime_->log();

    // The real program, started again with an address, finds this instance and ends.
    const std::size_t before = onMainThread([&] { return runtime_->log().size(); });
    EXPECT_EQ(runToEnd(besideThisProgram(L"pembrel.exe"), L"https://example.org/second"), 0u);
    EXPECT_TRUE(waitForLog("https://example.org/second", before)) << runtime_->log();
  };
  std::thread page([&] {
    while (!application_.load() && !finished) {
      std::this_thread::yield();
    }
    if (application_.load()) {
      playPage();
      application_.load()->quit();
    }
  });
  const int status = app::runBrowser(platform);
  finished = true;
  page.join();
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pembrel
