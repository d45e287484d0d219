/*
 * Runs a browser view against a fake WebView2 runtime and judges it by returned values, callbacks
 * and the text log the fake keeps. The fixture installs and registers the fake in a temporary
 * folder, then builds a view that each test adjusts before embedding it, mostly in a real window.
 * Script and DevTools answers and navigation events arrive while messages are pumped, so tests
 * wait for them with pumpUntil, whereas the effects of fire() are checked straight after the call.
 * Teardown drops the view first and waits for the fake's object count to reach zero before letting
 * go of the fake itself.
 */
#include "browser/webview2/edge/chromium.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/webview2/edge/native_handler.h"
#include "fake_runtime/runtime_install.h"

namespace pembrel::webview2 {
namespace {

using testing::FakeRuntime;
using testing::pumpUntil;

// A real top-level Win32 window for the views.
class HostWindow {
 public:
  HostWindow() {
    // A window class name can be registered just once per process, so a function-local static does
    // it for the first HostWindow and later ones reuse it.
    static const bool registered = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = L"PembrelTestHost";
      return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    window_ = CreateWindowExW(0, L"PembrelTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }
  // DestroyWindow takes child windows with it, including an engine window placed inside, and must
  // run on the thread that created the window.
  ~HostWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

class ChromiumView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registrations are cleared before and after each test, so one left behind cannot decide which
    // runtime the next view finds.
    testing::clearRuntimeRegistrations();
    const std::filesystem::path installation =
        testing::installRuntimeCopy(root_.path(), L"125.0.2535.51");
    testing::registerRuntime(testing::Hive::User, 0, installation.wstring());
    // The control object points at the DLL inside the copy just registered, so scripting and log
    // belong to the same runtime the view will find.
    runtime_ = std::make_unique<FakeRuntime>(installation / L"EBWebView" / L"x64" /
                                             L"EmbeddedBrowserWebView.dll");
    runtime_->reset();
    view_ = Chromium::NewChromium();
    view_->DataPath = (root_.path() / L"WebView2").string();
    view_->AreBrowserExtensionsEnabled = true;
    view_->SetErrorCallback([this](const Error& error) { errors_.push_back(error.message()); });
  }

  void TearDown() override {
    // The order matters: destroying the view starts the releases, pumping lets pending ones
    // finish, and only then may the fake go, since the count is read through it.
    view_.reset();
    pumpUntil([this] { return runtime_->liveObjects() == 0; });
    runtime_.reset();
    testing::clearRuntimeRegistrations();
  }

  // The lines of the fake's log that start with `prefix`.
  std::vector<std::string> logged(const std::string& prefix) const {
    // Cuts the log at newlines. For "a\nb" the first round takes "a" and moves to 2; the second
    // finds no newline, takes the rest and sets the position to the log's size, which ends the
    // loop.
    std::vector<std::string> lines;
    const std::string log = runtime_->log();
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      // Searching backwards from position 0 can match only at the start, so this is a starts-with
      // test that does not scan the line.
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line);
      }
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
  }

  // Members are destroyed in reverse order, so the folder outlasts the runtime whose DLL lies in
  // it. errors_ would go before view_, whose error callback writes to it; TearDown avoids that by
  // resetting the view beforehand.
  testing::TemporaryFolder root_;
  std::unique_ptr<FakeRuntime> runtime_;
  HostWindow host_;
  std::unique_ptr<Chromium> view_;
  std::vector<std::string> errors_;
};

TEST_F(ChromiumView, EmbedsNavigatesAndReportsEventsThenGivesEveryReferenceBack) {
  std::vector<std::string> events;
  // These callbacks hold references to locals of the test, while the view lives on until TearDown.
  // The Close near the end stops events from reaching them after the test body returns.
  view_->NavigationStartingCallback = [&](ICoreWebView2*) { events.push_back("starting"); };
  view_->NavigationCompletedCallback = [&](ICoreWebView2*,
                                           ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = FALSE;
    EXPECT_TRUE(args->get_IsSuccess(&success).ok());
    events.push_back(success ? "completed" : "failed");
  };
  view_->ProcessFailedCallback = [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
    events.push_back("process-failed");
  };

  // Embedding is synchronous for the caller: the state below is checked without any pumping in
  // between.
  Status embedded = view_->EmbedWithError(host_.get());
  ASSERT_TRUE(embedded.ok()) << embedded.error().message();
  EXPECT_TRUE(view_->Inited());
  EXPECT_EQ(view_->RuntimeVersion(), "125.0.2535.51");
  EXPECT_EQ(logged("entry"),
            std::vector<std::string>{"entry check=1 fixed=0 data=" + view_->DataPath});
  // Comparing the whole list also proves that the call was made exactly once.
  EXPECT_EQ(logged("controller.put_BoundsMode"),
            std::vector<std::string>{"controller.put_BoundsMode 0"});
  // Handlers in their order: web message, permission, resource, navigation starting and
  // completed, process failed, full screen; then the controller's accelerator key.
  EXPECT_EQ(logged("webview.add"),
            (std::vector<std::string>{"webview.add 34", "webview.add 23", "webview.add 55",
                                      "webview.add 7", "webview.add 15", "webview.add 25",
                                      "webview.add 52"}));

  // The engine's window sits inside the host window and follows the bounds it is given.
  HWND engineWindow = FindWindowExW(host_.get(), nullptr, L"FakeWebView2", nullptr);
  ASSERT_NE(engineWindow, nullptr);
  ASSERT_TRUE(view_->Controller()->put_Bounds(RECT{10, 20, 410, 320}).ok());
  RECT placed{};
  GetWindowRect(engineWindow, &placed);
  // GetWindowRect answers in screen coordinates and this converts both corners to the host's
  // client area. The size is the same in either system: 410 - 10 = 400 and 320 - 20 = 300.
  MapWindowPoints(HWND_DESKTOP, host_.get(), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.right - placed.left, 400);
  EXPECT_EQ(placed.bottom - placed.top, 300);
  EXPECT_TRUE(view_->Controller()->put_ZoomFactor(1.25).ok());
  EXPECT_EQ(logged("controller.put_ZoomFactor"),
            std::vector<std::string>{"controller.put_ZoomFactor 1.25"});

  // Slots count from IUnknown's three methods at 0 to 2, which makes 5 Navigate and 4, read below,
  // get_Source.
  ASSERT_TRUE(view_->WebView().SetString(5, "https://example.test/").ok());
  ASSERT_TRUE(pumpUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"starting", "completed"}));
  EXPECT_EQ(view_->WebView().String(4).value(), "https://example.test/");
  runtime_->fire("process-failed", nullptr);
  EXPECT_EQ(events.back(), "process-failed");

  view_->Focus();
  // Reason 0 means focus moved by the program, as opposed to tabbing forwards or backwards into
  // the page.
  EXPECT_EQ(logged("controller.MoveFocus"), std::vector<std::string>{"controller.MoveFocus 0"});

  view_->Close();
  EXPECT_FALSE(view_->Inited());
  // The engine's window is gone as soon as Close returns, while the last references may need some
  // pumping to be given back.
  EXPECT_EQ(FindWindowExW(host_.get(), nullptr, L"FakeWebView2", nullptr), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return runtime_->liveObjects() == 0; }))
      << runtime_->liveObjects() << " objects of the runtime are still referenced";
  // An event fired after Close must not reach the callbacks, though they are still set on the
  // view.
  const std::size_t before = events.size();
  runtime_->fire("process-failed", nullptr);
  EXPECT_EQ(events.size(), before);
}

TEST_F(ChromiumView, MessagesTravelBothWays) {
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());

  // Program to page: a script runs and its JSON result comes back.
  std::string result;
  std::optional<Error> failure;
  bool answered = false;
  // The returned status says only whether the script was started; its outcome comes through the
  // callback.
  ASSERT_TRUE(view_
                  ->Execute("document.title",
                            [&](const std::string& json, std::optional<Error> error) {
                              result = json;
                              failure = std::move(error);
                              answered = true;
                            })
                  .ok());
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  // The result is JSON text, so a string keeps its quotation marks.
  EXPECT_EQ(result, "\"ran document.title\"");
  EXPECT_FALSE(failure.has_value());

  // The flag is the pump's stop condition and must be lowered before each call; left true, the
  // wait would end before the new answer came.
  answered = false;
  ASSERT_TRUE(view_
                  ->Execute("fail()",
                            [&](const std::string& json, std::optional<Error> error) {
                              result = json;
                              failure = std::move(error);
                              answered = true;
                            })
                  .ok());
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  // On failure the callback gets empty text and a filled error, so the earlier result is
  // overwritten. The fake's code here is E_FAIL.
  EXPECT_EQ(result, "");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message(), "script failed: HRESULT 0x80004005");

  // Page to program: a web message and a new-window request reach handlers observed by slot.
  std::string message;
  // The same number is expected again after Close, so the difference is just the two handlers
  // observed below.
  const std::size_t handlersBefore = liveNativeHandlers();
  // The tables name no identifier for the web message handler: it answers for IUnknown only.
  Result<std::int64_t> token =
      view_->WebView().Observe(34, "{00000000-0000-0000-C000-000000000046}",
                               [&](Word, void* args) { message = RawCOM(args).String(4).value(); });
  ASSERT_TRUE(token.ok()) << token.error().message();
  std::string popup;
  ASSERT_TRUE(view_->WebView()
                  .Observe(44, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}",
                           [&](Word, void* args) {
                             popup = RawCOM(args).String(3).value();
                             (void)RawCOM(args).Call(6, {1});
                           })
                  .ok());
  EXPECT_EQ(liveNativeHandlers(), handlersBefore + 2) << "the engine keeps the handlers alive";
  runtime_->fire("web-message", L"{\"from\":\"page\"}");
  EXPECT_EQ(message, "{\"from\":\"page\"}");
  runtime_->fire("new-window", L"https://popup.test/");
  EXPECT_EQ(popup, "https://popup.test/");
  // The handler's write of 1 to slot 6 shows up as handled=1; -1 marks an answer field that nobody
  // wrote.
  EXPECT_EQ(runtime_->lastAnswer(), "state=-1 saves=-1 handled=1");

  // DevTools protocol calls answer through a bridge-made completion object.
  std::string devtools;
  answered = false;
  ASSERT_TRUE(view_
                  ->CallDevTools("Network.clearBrowserCache", "{}",
                                 [&](const std::string& json, std::optional<Error>) {
                                   devtools = json;
                                   answered = true;
                                 })
                  .ok());
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  EXPECT_EQ(devtools, "{\"answered\":\"Network.clearBrowserCache\"}");
  answered = false;
  ASSERT_TRUE(view_
                  ->CallDevToolsForSession(
                      "S1", "Storage.clearDataForOrigin", "{\"o\":1}",
                      [&](const std::string&, std::optional<Error>) { answered = true; })
                  .ok());
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  // The list has a single line, so the earlier call without a session went through a different
  // method of the engine.
  EXPECT_EQ(logged("webview.CallDevToolsProtocolMethodForSession"),
            std::vector<std::string>{
                "webview.CallDevToolsProtocolMethodForSession S1 Storage.clearDataForOrigin "
                "{\"o\":1}"});

  view_->Close();
  EXPECT_EQ(liveNativeHandlers(), handlersBefore) << "closing the view releases its handlers";
}

TEST_F(ChromiumView, PermissionsAreAnsweredFromTheMapAndNeverSavedInTheProfile) {
  // The map is keyed by permission kind, and a kind without an entry gets no state from the view,
  // as the third case shows.
  view_->permissions = {{kPermissionCamera, kPermissionStateAllow},
                        {kPermissionMicrophone, kPermissionStateDeny}};
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  struct Case {
    const wchar_t* kind;
    const char* answer;
  };
  const Case cases[] = {
      {L"2", "state=1 saves=0 handled=-1"},   // camera: allowed, not remembered
      {L"1", "state=2 saves=0 handled=-1"},   // microphone: denied, not remembered
      {L"3", "state=0 saves=-1 handled=-1"},  // location: not in the map, left to the engine
  };
  for (const Case& c : cases) {
    runtime_->fire("permission", c.kind);
    EXPECT_EQ(runtime_->lastAnswer(), c.answer);
  }
  // A global answer wins over the map: the camera, allowed a moment ago, is now denied. It takes
  // effect although the view is already embedded.
  view_->globalPermission = kPermissionStateDeny;
  runtime_->fire("permission", L"2");
  EXPECT_EQ(runtime_->lastAnswer(), "state=2 saves=0 handled=-1");
}

TEST_F(ChromiumView, KeyPressesAskTheHostExceptAutoRepeats) {
  std::vector<std::uint32_t> asked;
  // The callback's return value decides: true for T marks the key as handled, false for W leaves
  // it unhandled.
  view_->AcceleratorKeyCallback = [&](std::uint32_t key) {
    asked.push_back(key);
    return key == 'T';
  };
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  struct Case {
    const wchar_t* event;  // kind, virtual key, was down
    const char* answer;
  };
  // Kinds are 0 for key down, 1 for key up and 2 for key down with Alt; 84 and 87 are the codes of
  // T and W. An answer of -1 means handled was not written, which differs from an explicit 0.
  const Case cases[] = {
      {L"0,84,0", "handled=1"},   // T pressed: the host takes it
      {L"2,87,0", "handled=0"},   // Alt+W: offered, refused
      {L"0,84,1", "handled=-1"},  // T held down: untouched, the page gets it
      {L"1,84,0", "handled=0"},   // a key release is never the host's
  };
  for (const Case& c : cases) {
    runtime_->fire("key", c.event);
    EXPECT_EQ(runtime_->lastAnswer(), c.answer);
  }
  // Four events lead to two questions, because the repeat and the release are settled without the
  // host.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{'T', 'W'}));
}

TEST_F(ChromiumView, FailedCreationsReportTheirReasonAndReleaseEverything) {
  // The script takes the HRESULT as hexadecimal digits without a prefix; this one is
  // E_ACCESSDENIED.
  runtime_->script("environment-result", "80070005");
  Status failed = view_->EmbedWithError(host_.get());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "failed to create WebView2 environment: HRESULT 0x80070005");
  EXPECT_FALSE(view_->Inited());
  // The view still exists here, so the count falls to zero through the failed embedding's own
  // cleanup and not through a destructor.
  EXPECT_TRUE(pumpUntil([&] { return runtime_->liveObjects() == 0; }));

  auto privateView = Chromium::NewChromium();
  privateView->DataPath = view_->DataPath;
  privateView->InPrivate = true;
  // Resetting drops the scripted environment failure, which would otherwise stop this view before
  // it reached the private browsing check.
  runtime_->reset();
  runtime_->script("no-environment10", "1");
  failed = privateView->EmbedWithError(host_.get());
  ASSERT_FALSE(failed.ok());
  // The message has two layers: the view's explanation, then the raw call's text with the code
  // E_NOINTERFACE.
  EXPECT_EQ(failed.error().message(),
            "private browsing requires a newer WebView2 Runtime: WebView2 HRESULT 0x80004002");
  EXPECT_TRUE(pumpUntil([&] { return runtime_->liveObjects() == 0; }));
}

TEST_F(ChromiumView, PrivateViewsAreCreatedWithTheirProfile) {
  view_->InPrivate = true;
  view_->PrivateProfileName = "private-1";
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  // This prefix would match a plain controller creation too, so the single line shows that only
  // the variant with options was used.
  EXPECT_EQ(
      logged("environment.Create"),
      std::vector<std::string>{
          "environment.CreateCoreWebView2ControllerWithOptions profile=private-1 inprivate=1"});
}

TEST_F(ChromiumView, ReparentNeedsAControllerAndThenMovesTheView) {
  // Before embedding there is nothing to move, and the refused request must not be remembered as
  // the parent.
  Status early = view_->Reparent(host_.get());
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message(), "controller is not ready");
  EXPECT_EQ(view_->Parent(), nullptr);

  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  // This window dies at the end of the test body, taking the engine's window with it, so TearDown
  // closes a view whose window is already gone.
  HostWindow other;
  ASSERT_TRUE(view_->Reparent(other.get()).ok());
  EXPECT_EQ(view_->Parent(), other.get());
  EXPECT_NE(FindWindowExW(other.get(), nullptr, L"FakeWebView2", nullptr), nullptr);
  // The log covers the whole test, so embedding and moving together send this notification once.
  EXPECT_EQ(logged("controller.NotifyParentWindowPositionChanged").size(), 1u);
}

TEST_F(ChromiumView, ScriptsWithANulCharacterAreRefusedBeforeTheEngine) {
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  bool called = false;
  // The explicit length keeps all three characters; built from the literal alone, the string would
  // end at the NUL and be just "a".
  Status refused = view_->Execute(std::string("a\0b", 3),
                                  [&](const std::string&, std::optional<Error>) { called = true; });
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(logged("webview.ExecuteScript").empty());
  MSG message;
  // Dispatching whatever is queued gives a wrongly posted callback the chance to run, so the check
  // after the loop means something.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  EXPECT_FALSE(called);
}

TEST_F(ChromiumView, AQuitDuringEmbeddingFailsItAndStaysQueued) {
  // With a controller that does not arrive, embedding is still waiting when it meets the quit
  // message.
  runtime_->script("controller-never", "1");
  PostQuitMessage(3);
  Status failed = view_->EmbedWithError(host_.get());
  ASSERT_FALSE(failed.ok());
  // A quit is reported with the same text as a timeout.
  EXPECT_EQ(failed.error().message(),
            "WebView2 controller did not complete initialisation within 1m0s");
  MSG message;
  // If embedding swallowed WM_QUIT, the program's main loop would not learn that it should end, so
  // message and exit code must still be there. Removing it here also keeps it away from the
  // pumping in TearDown.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
}

TEST_F(ChromiumView, AControllerArrivingAfterCloseIsClosedAtOnce) {
  ASSERT_TRUE(view_->EmbedWithError(host_.get()).ok());
  // This second view is closed without having been embedded, then receives the first view's
  // controller as if its own creation had finished late.
  auto closed = Chromium::NewChromium();
  closed->Close();
  EXPECT_EQ(closed->CreateCoreWebView2ControllerCompleted(S_OK, view_->Controller()), S_OK);
  // The first view is still open, so the one logged Close comes from the late arrival. The runtime
  // is nevertheless answered with S_OK.
  EXPECT_EQ(logged("controller.Close").size(), 1u);
  EXPECT_EQ(closed->Controller(), nullptr);
  EXPECT_FALSE(closed->Inited());
}

}  // namespace
}  // namespace pembrel::webview2
