// The Win32 shell's windows and their front end on the fake WebView2 runtime.
#include <gtest/gtest.h>
#include <windowsx.h>

#include "base/wide_text.h"
#include "fake_runtime/runtime_install.h"
#include "shell/win/frame.h"
#include "shell_fixture.h"

namespace pembrel::shell::win::testing {
namespace {

namespace fake = webview2::testing;

// The common starting point of the window tests, which change single fields before opening. The
// size lies above the minimum, so it is applied unchanged.
WindowOptions browserWindow() {
  WindowOptions options;
  options.name = "Pembrel";
  options.title = "Pembrel";
  options.width = 816;
  options.height = 616;
  options.minWidth = 600;
  options.minHeight = 400;
  options.frameless = true;
  options.background = Colour{243, 243, 241, 255};
  return options;
}

TEST(FramelessFrameTest, TopRowsResizeAndTheSystemAnswersElsewhere) {
  // With a border of 6 the resizing rows are 100 to 105: y = 105 lies 5 below the top and still
  // counts, y = 106 does not. The right edge, 900, is exclusive, so x = 898 is within the corner.
  const RECT window{100, 100, 900, 700};
  struct Case {
    LRESULT system;
    POINT point;
    bool resizable;
    LRESULT expected;
  };
  // Only a system answer of HTCLIENT is reconsidered. The last case lies in the top rows as well,
  // yet keeps the system's HTLEFT.
  const Case cases[] = {
      {HTCLIENT, {500, 100}, true, HTTOP},
      {HTCLIENT, {500, 105}, true, HTTOP},
      {HTCLIENT, {500, 106}, true, HTCLIENT},  // below the border
      {HTCLIENT, {101, 101}, true, HTTOPLEFT},
      {HTCLIENT, {898, 102}, true, HTTOPRIGHT},
      {HTCLIENT, {500, 100}, false, HTCLIENT},  // not resizable (or maximised)
      {HTLEFT, {100, 300}, true, HTLEFT},       // the system's sizing borders stay
      {HTBOTTOMRIGHT, {899, 699}, true, HTBOTTOMRIGHT},
      {HTLEFT, {100, 102}, true, HTLEFT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(framelessHitTest(c.system, window, c.point, 6, c.resizable), c.expected)
        << c.point.x << "," << c.point.y;
  }
}

TEST(FramelessFrameTest, NoCaptionAndAMaximisedWindowKeepsItsOverhangOffScreen) {
  // A maximised window reaches 8 pixels past the screen on each side. Not maximised, the client
  // area takes the window's own top, -8, in place of the computed 23, which removes the caption,
  // and keeps the computed left and bottom. Maximised, the top is 0, so the 8 rows above the
  // screen hold no content.
  const RECT window{-8, -8, 1928, 1048};
  const RECT computed{0, 23, 1920, 1040};  // the system's frame and caption
  const RECT normal = framelessClientArea(window, computed, false);
  EXPECT_EQ(normal.top, -8);
  EXPECT_EQ(normal.left, 0);
  EXPECT_EQ(normal.bottom, 1040);
  EXPECT_EQ(framelessClientArea(window, computed, true).top, 0);
}

using DesktopWindowTest = ShellTest;

TEST_F(DesktopWindowTest, FrontEndFilesAnswerTheViewsRequestsFaviconRouteFirst) {
  Window& window = openWindow(browserWindow());
  EXPECT_NE(
      runtime_->log().find("webview.AddWebResourceRequestedFilter https://pembrel.localhost/* 0"),
      std::string::npos);
  struct Case {
    const wchar_t* request;
    std::string status;
    std::string type;
    std::string body;
  };
  // The fixture's files would answer the favicon address as text/plain, so image/png proves that
  // the handler is asked first. Neither callback knows missing.js, which gives 404, and a POST is
  // refused with 405 even for a path that GET finds.
  const Case cases[] = {
      {L"GET https://pembrel.localhost/", "status=200 reason=OK", "Content-Type: text/html",
       "body=<p>front end</p>"},
      {L"GET https://pembrel.localhost/?window=update", "status=200", "text/html",
       "body=<p>front end</p>"},
      {L"GET https://pembrel.localhost/favicon?url=a", "status=200", "Content-Type: image/png",
       "body=icon for url=a"},
      {L"GET https://pembrel.localhost/missing.js", "status=404 reason=Not Found", "text/plain",
       "body="},
      {L"POST https://pembrel.localhost/", "status=405", "text/plain", "body="},
  };
  for (const Case& c : cases) {
    runtime_->fireAt(handleOf(window), "resource-request", c.request);
    const std::string answer = runtime_->lastAnswer();
    EXPECT_NE(answer.find(c.status), std::string::npos) << answer;
    EXPECT_NE(answer.find(c.type), std::string::npos) << answer;
    // The policy is expected on the 404 and 405 answers too, not just on served files.
    EXPECT_NE(answer.find("Content-Security-Policy: frame-src 'none'"), std::string::npos)
        << answer;
    // Status and type are looked for anywhere in the answer, but the body is compared up to the
    // end, so "body=" stands for an empty body.
    EXPECT_EQ(answer.substr(answer.find("body=")), c.body) << answer;
  }
}

TEST_F(DesktopWindowTest, BoundCallsAreAnsweredInTheWireFormat) {
  Window& window = openWindow(browserWindow());
  int readyCount = 0;
  window.on(WindowEvent::Ready, [&] { ++readyCount; });
  fromPage(window, R"({"type":"ready"})");
  // Nothing is dispatched between the message and this check: the ready handler runs while the
  // message is being delivered.
  EXPECT_EQ(readyCount, 1);

  fromPage(window, R"({"type":"call","id":1,"method":"Navigate","args":["pembrel.dev"]})");
  fromPage(window, R"({"type":"call","id":2,"method":"Fail","args":[]})");
  const std::vector<std::string> answers = waitForPosted(2);
  ASSERT_EQ(answers.size(), 2u);
  // Comparing parsed values leaves key order and spacing free. The result is the echo that
  // RecordingService builds from the method and its arguments.
  EXPECT_EQ(Json::parse(answers[0]),
            Json::parse(R"({"type":"result","id":1,"result":{"method":"Navigate",
                          "arguments":["pembrel.dev"]}})"));
  EXPECT_EQ(Json::parse(answers[1]),
            Json::parse(R"({"type":"error","id":2,"error":"That went wrong."})"));
  const std::vector<RecordingService::Call> calls = service_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].windowID, window.id());
}

TEST_F(DesktopWindowTest, EventsReachThePageOnlyOnceItListens) {
  Window& window = openWindow(browserWindow());
  // Sent before the page is ready, this event is dropped, not kept for later. Had it been queued,
  // its "tabs" data would be the first text posted.
  window.emit("browser:state", Json{{"tabs", Json::array()}});
  fromPage(window, R"({"type":"ready"})");
  window.emit("browser:state", Json{{"activeId", "5f0c"}});
  const std::vector<std::string> events = waitForPosted(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Json::parse(events[0]),
            Json::parse(R"({"type":"event","name":"browser:state","data":{"activeId":"5f0c"}})"));
}

TEST_F(DesktopWindowTest, MalformedMessagesAndPopUpsAreRefused) {
  Window& window = openWindow(browserWindow());
  // In turn: text that is not JSON, a call without an id, a call with an empty method, and an
  // array where an object is needed.
  for (const char* message : {"not json", R"({"type":"call","method":"Snapshot"})",
                              R"({"type":"call","id":3,"method":""})", R"(["ready"])"}) {
    fromPage(window, message);
  }
  // Answers keep the page's order: had any of those been taken, its answer would come first.
  fromPage(window, R"({"type":"call","id":4,"method":"Snapshot","args":[]})");
  const std::vector<std::string> answers = waitForPosted(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Json::parse(answers[0])["id"], 4);
  // The refused messages must not reach the service either, so the one recorded call is the valid
  // one.
  EXPECT_EQ(service_->calls().size(), 1u);

  runtime_->fireAt(handleOf(window), "new-window", L"https://example.com/");
  // Marking the request as handled keeps the runtime from opening a window of its own.
  EXPECT_NE(runtime_->lastAnswer().find("handled=1"), std::string::npos);
}

TEST_F(DesktopWindowTest, TheFrontEndsViewIsConfiguredForTheFrontEndAlone) {
  WindowOptions options = browserWindow();
  // Turned on so that the log shows the option arriving as 1, among settings that are mostly
  // switched off.
  options.devTools = true;
  openWindow(options);
  const std::string log = runtime_->log();
  for (const char* line :
       {"settings.IsWebMessageEnabled 1", "settings.AreHostObjectsAllowed 0",
        "settings.IsStatusBarEnabled 0", "settings.AreDefaultContextMenusEnabled 0",
        "settings.AreDevToolsEnabled 1"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // The data folder is the one the fixture put in the application's options, below the temporary
  // root.
  EXPECT_NE(log.find("data=" + (root_.path() / "Shell").string()), std::string::npos) << log;
}

TEST_F(DesktopWindowTest, WindowOptionsTakeEffect) {
  WindowOptions options = browserWindow();
  options.alwaysOnTop = true;
  Window& window = openWindow(options);
  const HWND handle = handleOf(window);
  EXPECT_TRUE(GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(window.size(), (Size{816, 616}));
  EXPECT_TRUE(window.isVisible());

  window.setAlwaysOnTop(false);
  EXPECT_FALSE(GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // The minimum size holds against the program and against the page.
  window.setSize(300, 200);
  // Each side is raised to its own minimum: 300 becomes 600 and 200 becomes 400.
  EXPECT_EQ(window.size(), (Size{600, 400}));
  // A page may send fractions; 700.4 ends as 700 whole pixels.
  fromPage(window, R"({"type":"window","id":4,"op":"setSize","args":[700.4,500]})");
  EXPECT_EQ(window.size(), (Size{700, 500}));
  // A width of 0 is refused outright instead of being raised to the minimum of 600, so the size
  // set before has to survive.
  fromPage(window, R"({"type":"window","id":5,"op":"setSize","args":[0,500]})");
  fromPage(window, R"({"type":"window","id":6,"op":"spin","args":[]})");
  // Refused operations are answered as well, in the order sent, so the three texts belong to ids
  // 4, 5 and 6.
  const std::vector<std::string> answers = waitForPosted(3);
  EXPECT_EQ(Json::parse(answers[0]), Json::parse(R"({"type":"result","id":4,"result":null})"));
  EXPECT_EQ(Json::parse(answers[1]),
            Json::parse(R"({"type":"error","id":5,"error":"The window size is not valid."})"));
  EXPECT_EQ(Json::parse(answers[2]),
            Json::parse(
                R"({"type":"error","id":6,"error":"The window operation \"spin\" is unknown."})"));
  EXPECT_EQ(window.size(), (Size{700, 500}));
}

TEST_F(DesktopWindowTest, AFramelessWindowHasNoCaptionAndResizesFromItsEdges) {
  Window& window = openWindow(browserWindow());
  const HWND handle = handleOf(window);
  RECT outer;
  GetWindowRect(handle, &outer);
  POINT clientOrigin{0, 0};
  ClientToScreen(handle, &clientOrigin);
  EXPECT_EQ(clientOrigin.y, outer.top);  // no caption, no top border

  // The middle of each side lies far from the corners, so those points test one edge alone.
  const int middleX = (outer.left + outer.right) / 2;
  const int middleY = (outer.top + outer.bottom) / 2;
  struct Case {
    POINT point;
    LRESULT expected;
  };
  // Right and bottom are exclusive in a RECT, so the last column and row of the window are right -
  // 1 and bottom - 1.
  const Case cases[] = {
      {{middleX, outer.top + 1}, HTTOP},
      {{outer.left + 1, outer.top + 1}, HTTOPLEFT},
      {{outer.right - 2, outer.top + 2}, HTTOPRIGHT},
      {{outer.left + 1, middleY}, HTLEFT},
      {{outer.right - 1, middleY}, HTRIGHT},
      {{middleX, outer.bottom - 1}, HTBOTTOM},
      {{middleX, middleY}, HTCLIENT},
  };
  for (const Case& c : cases) {
    // Goes through the real window procedure, so it covers the system's answer and the frameless
    // adjustment together. The point is in screen coordinates, as WM_NCHITTEST requires.
    EXPECT_EQ(SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.expected)
        << c.point.x << "," << c.point.y;
  }
}

TEST_F(DesktopWindowTest, MaximiseAndFullScreenReportTheirEvents) {
  Window& window = openWindow(browserWindow());
  std::vector<std::string> events;
  int resized = 0;
  const std::pair<WindowEvent, const char*> names[] = {
      {WindowEvent::Maximised, "maximised"},
      {WindowEvent::Unmaximised, "unmaximised"},
      {WindowEvent::Fullscreen, "fullscreen"},
      {WindowEvent::Unfullscreen, "unfullscreen"},
  };
  for (const auto& [event, name] : names) {
    // The name is copied into the handler as a string, while `events` is shared by reference, so
    // all four handlers append to one list in the order they run.
    window.on(event, [&events, name = std::string(name)] { events.push_back(name); });
  }
  window.on(WindowEvent::Resized, [&] { ++resized; });
  window.toggleMaximise();
  EXPECT_TRUE(window.isMaximised());
  window.toggleMaximise();
  EXPECT_FALSE(window.isMaximised());
  window.toggleFullscreen();
  EXPECT_TRUE(window.isFullscreen());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handleOf(window), MONITOR_DEFAULTTONEAREST), &monitor);
  RECT outer;
  GetWindowRect(handleOf(window), &outer);
  // Full screen covers the whole monitor, including the part a taskbar takes, hence rcMonitor and
  // not rcWork.
  EXPECT_TRUE(EqualRect(&outer, &monitor.rcMonitor));
  window.toggleFullscreen();
  EXPECT_FALSE(window.isFullscreen());
  // Neither maximising nor full screen may change the size the window returns to.
  EXPECT_EQ(window.size(), (Size{816, 616}));
  const std::vector<std::string> expected = {"maximised", "unmaximised", "fullscreen",
                                             "unfullscreen"};
  // Comparing the whole list also rules out repeated events and ones that belong to the other
  // mode.
  EXPECT_EQ(events, expected);
  // Four changes of state give at least one resize each; more are allowed, since Windows may
  // report several sizes during one change.
  EXPECT_GE(resized, 4);
}

TEST_F(DesktopWindowTest, ClosingRunsTheHookOnceAndReleasesTheView) {
  Window& window = openWindow(browserWindow());
  int hooks = 0;
  window.setClosingHook([&] { ++hooks; });
  fromPage(window, R"({"type":"window","id":1,"op":"close","args":[]})");
  // Closing may finish from the queue, so messages are dispatched until the window is gone and the
  // hook has run.
  EXPECT_TRUE(fake::pumpUntil([&] { return !window.isVisible() && hooks == 1; }));
  // The Window object can still be asked after closing; its native handle is then null.
  EXPECT_EQ(window.nativeHandle(), nullptr);
  // A second close has to do nothing: the hook count stays at 1.
  window.close();
  EXPECT_EQ(hooks, 1);
  EXPECT_NE(runtime_->log().find("controller.Close"), std::string::npos);
}

}  // namespace
}  // namespace pembrel::shell::win::testing
