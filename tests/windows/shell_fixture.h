#pragma once

// A Win32 desktop application on the fake WebView2 runtime, driven from the test's own thread:
// the test dispatches the thread's messages itself (pumpUntil) instead of running the loop.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_runtime/runtime_install.h"
#include "shell/shell.h"
#include "shell/win/desktop_application.h"

namespace pembrel::shell::win::testing {

// The bound service of the tests: records each call and answers by the method's name.
class RecordingService : public Service {
 public:
  struct Call {
    std::string windowID;
    std::string method;
    Json arguments;
  };

  Result<Json> call(const CallContext& context, std::string_view method,
                    const Json& arguments) override;
  std::vector<Call> calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the application, once its front end shows the front-end files.
  Window& openWindow(WindowOptions options);
  static HWND handleOf(const Window& window) { return static_cast<HWND>(window.nativeHandle()); }

  // The texts the runtime was asked to post to a page, in order.
  std::vector<std::string> posted() const;
  // Sends one page message from the front end in `window`.
  void fromPage(const Window& window, const std::string& message) const;
  // Dispatches messages until the runtime has posted `count` texts; answers them all.
  std::vector<std::string> waitForPosted(std::size_t count) const;

  webview2::testing::TemporaryFolder root_;
  std::unique_ptr<webview2::testing::FakeRuntime> runtime_;
  std::shared_ptr<RecordingService> service_ = std::make_shared<RecordingService>();
  std::unique_ptr<DesktopApplication> application_;
};

}  // namespace pembrel::shell::win::testing
