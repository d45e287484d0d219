/*
 * Builds a desktop application on a freshly installed fake runtime for each test and takes it down
 * again. Tests open a window, send page messages through the runtime and read the replies back out
 * of its log, which serves both for waiting and for checking. The runtime has to be registered
 * before the application exists and has to outlive it.
 */
#include "shell_fixture.h"

#include "base/wide_text.h"

namespace pembrel::shell::win::testing {

namespace fake = webview2::testing;

Result<Json> RecordingService::call(const CallContext& context, std::string_view method,
                                    const Json& arguments) {
  {
    // The lock covers only the recording. A call is stored before its answer is chosen, so a
    // "Fail" call appears in calls() too.
    std::lock_guard lock(mutex_);
    calls_.push_back({context.windowID, std::string(method), arguments});
  }
  if (method == "Fail") {
    return Error("That went wrong.");
  }
  return Json{{"method", method}, {"arguments", arguments}};
}

std::vector<RecordingService::Call> RecordingService::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void ShellTest::SetUp() {
  fake::clearRuntimeRegistrations();
  const std::filesystem::path installation =
      fake::installRuntimeCopy(root_.path(), L"125.0.2535.51");
  fake::registerRuntime(fake::Hive::User, 0, installation.wstring());
  runtime_ = std::make_unique<fake::FakeRuntime>(installation / L"EBWebView" / L"x64" /
                                                 L"EmbeddedBrowserWebView.dll");
  runtime_->reset();

  ApplicationOptions options;
  options.name = "Pembrel";
  options.service = service_;
  options.webViewDataFolder = root_.path() / "Shell";
  options.files = [](const AssetRequest& request) -> std::optional<AssetResponse> {
    if (request.path == "/" || request.path.rfind("/?", 0) == 0) {
      return AssetResponse{200, "text/html", "<p>front end</p>"};
    }
    // Also matches "/favicon?url=a", which the handler below answers, so a test can tell from the
    // body which of the two was asked first.
    if (request.path.rfind("/favicon", 0) == 0) {
      return AssetResponse{200, "text/plain", "the files' own favicon"};
    }
    return std::nullopt;
  };
  options.handler = [](const AssetRequest& request) -> std::optional<AssetResponse> {
    if (request.path.rfind("/favicon?", 0) == 0) {
      // "/favicon?" is 9 characters long, so "/favicon?url=a" gives "icon for url=a".
      return AssetResponse{200, "image/png", "icon for " + request.path.substr(9)};
    }
    return std::nullopt;
  };
  // Lets a test close its only window and go on using the application.
  options.quitOnLastWindowClosed = false;
  application_ =
      std::make_unique<DesktopApplication>(std::move(options), std::vector<std::string>{});
}

void ShellTest::TearDown() {
  // The application goes first, then messages run until its last runtime objects are released;
  // only then may the runtime itself go.
  application_.reset();
  fake::pumpUntil([this] { return runtime_->liveObjects() == 0; });
  EXPECT_EQ(runtime_->liveObjects(), 0);
  runtime_.reset();
  fake::clearRuntimeRegistrations();
}

Window& ShellTest::openWindow(WindowOptions options) {
  Window& window = application_->createWindow(options);
  // The address gets a slash where it lacks one: "" becomes "/", and "/?window=update" stays as it
  // is.
  const std::string loaded = std::string("webview.Navigate https://pembrel.localhost") +
                             (options.url.empty() || options.url.front() != '/' ? "/" : "") +
                             options.url;
  // Searching from here keeps an earlier window's navigation to the same address from ending the
  // wait.
  const std::size_t before = runtime_->log().size();
  EXPECT_TRUE(fake::pumpUntil([&] {
    return runtime_->log().find(loaded, before) != std::string::npos;
  })) << runtime_->log();
  // The runtime finishes the navigation from its queue: once work posted after it has run, the
  // view shows the front end.
  bool settled = false;
  application_->post([&] { settled = true; });
  EXPECT_TRUE(fake::pumpUntil([&] { return settled; }));
  return window;
}

std::vector<std::string> ShellTest::posted() const {
  std::vector<std::string> texts;
  const std::string log = runtime_->log();
  const std::string prefix = "webview.PostWebMessageAsString ";
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) {
      texts.push_back(line.substr(prefix.size()));
    }
    // A last line without a newline is still read: `end` is npos, the substring runs to the end of
    // the log, and this ends the loop.
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return texts;
}

void ShellTest::fromPage(const Window& window, const std::string& message) const {
  Result<std::wstring> text = toWide(message);
  ASSERT_TRUE(text);
  runtime_->fireAt(handleOf(window), "web-message", text.value().c_str());
}

std::vector<std::string> ShellTest::waitForPosted(std::size_t count) const {
  // Waits for at least `count` texts, so more may come back; after a timeout the failure is
  // recorded and the list may be shorter.
  EXPECT_TRUE(fake::pumpUntil([&] { return posted().size() >= count; })) << runtime_->log();
  return posted();
}

}  // namespace pembrel::shell::win::testing
