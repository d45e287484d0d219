// The Windows engine host in a real Win32 window, against the fake WebView2 runtime.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "browser/win/win_host.h"
#include "browser/win/win_host_module.h"
#include "fake_runtime/runtime_install.h"

namespace pembrel::browser::win {
namespace {

using webview2::testing::FakeRuntime;
using webview2::testing::pumpUntil;

constexpr COLORREF kFrontEndColour = RGB(0, 0, 255);
constexpr COLORREF kPageColour = RGB(255, 0, 0);

// A shell window whose client area shows the front end's colour.
class ShellWindow {
 public:
  ShellWindow() {
    // A class name can be registered once per process, and each test makes a shell, so the static
    // runs the registration for the first one only.
    static const bool registered = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hbrBackground = CreateSolidBrush(kFrontEndColour);
      windowClass.lpszClassName = L"PembrelTestShell";
      return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    // A pop-up without a frame at the screen's origin: its client coordinates equal screen
    // coordinates. WS_CLIPCHILDREN keeps the shell from painting over the container.
    window_ =
        CreateWindowExW(0, L"PembrelTestShell", L"shell", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                        0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window_);
  }
  ~ShellWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Windows adds a new child at the bottom of the z-order and FindWindowExW walks from the top, so
// the views come in the order they were made, as long as none is raised.
std::vector<HWND> pageWindowsIn(HWND container) {
  std::vector<HWND> views;
  for (HWND view = FindWindowExW(container, nullptr, L"FakeWebView2", nullptr); view != nullptr;
       view = FindWindowExW(container, view, L"FakeWebView2", nullptr)) {
    views.push_back(view);
  }
  return views;
}

class WindowsHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: old registrations could lead the loader elsewhere, and the copy has to
    // exist and be registered before New looks for a runtime.
    webview2::testing::clearRuntimeRegistrations();
    const std::filesystem::path installation =
        webview2::testing::installRuntimeCopy(root_.path(), L"125.0.2535.51");
    webview2::testing::registerRuntime(webview2::testing::Hive::User, 0, installation.wstring());
    // Loading the DLL from the installed path gives the test the same module, and so the same log,
    // as the host under test.
    runtime_ = std::make_unique<FakeRuntime>(installation / L"EBWebView" / L"x64" /
                                             L"EmbeddedBrowserWebView.dll");
    runtime_->reset();
    Result<std::unique_ptr<Host>> made =
        module_.New(shell_.get(), root_.path() / L"profile",
                    [this](const Event& event) { events_.push_back(event); });
    ASSERT_TRUE(made.ok()) << made.error().message();
    host_ = std::move(made).value();
    container_ = FindWindowExW(shell_.get(), nullptr, L"STATIC", nullptr);
    ASSERT_NE(container_, nullptr);
  }

  void TearDown() override {
    // The host goes first so that it lets go of its engine objects. Releases may still need
    // messages, hence the pump; the library is unloaded after that because the objects' methods
    // are code inside it.
    host_.reset();
    module_.SetPrivateExtensions({});
    pumpUntil([this] { return runtime_->liveObjects() == 0; });
    runtime_.reset();
    webview2::testing::clearRuntimeRegistrations();
  }

  WinHost& winHost() { return static_cast<WinHost&>(*host_); }

  void addTab(const std::string& id, const std::string& url, bool isPrivate = false) {
    Status added = host_->AddTab(id, url, isPrivate);
    ASSERT_TRUE(added.ok()) << added.error().message();
  }

  std::vector<std::string> logged(const std::string& prefix) const {
    std::vector<std::string> lines;
    const std::string log = runtime_->log();
    // Splits the log at line breaks. For a, a line break and bc, the first line ends at 1 and the
    // next starts at 2; as no break follows, the position is set to the size, 4, and the loop
    // ends.
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      if (line.rfind(prefix, 0) == 0) {
        lines.push_back(line);
      }
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
  }

  std::vector<Event> eventsOf(const std::string& type) const {
    std::vector<Event> found;
    for (const Event& event : events_) {
      if (event.Type == type) {
        found.push_back(event);
      }
    }
    return found;
  }

  // The count is a total over events_, not a number of new events, so an event that has already
  // arrived satisfies it at once.
  bool waitForEvent(const std::string& type, std::size_t count = 1) {
    return pumpUntil([&] { return eventsOf(type).size() >= count; });
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes after runtime_ has
  // unloaded the DLL that lies in it.
  webview2::testing::TemporaryFolder root_;
  std::unique_ptr<FakeRuntime> runtime_;
  ShellWindow shell_;
  WinHostModule module_;
  std::unique_ptr<Host> host_;
  HWND container_ = nullptr;
  std::vector<Event> events_;
};

TEST_F(WindowsHost, TabsAreViewsInTheContainerAndOnlyTheActiveOneShows) {
  host_->SetBounds(Bounds{20, 40, 500, 300});
  addTab("a", "https://a.test/");
  addTab("b", "");
  ASSERT_TRUE(waitForEvent("navigation-completed", 2));

  const std::vector<HWND> views = pageWindowsIn(container_);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(logged("webview.Navigate"),
            (std::vector<std::string>{"webview.Navigate https://a.test/",
                                      "webview.Navigate about:blank"}));
  // The first tab of an empty host becomes active; the second is made hidden.
  EXPECT_EQ(winHost().activeTabID(), "a");
  EXPECT_TRUE(IsWindowVisible(views[0]));
  EXPECT_FALSE(IsWindowVisible(views[1]));

  // The container covers the content rectangle; every view fills the container.
  RECT placed{};
  GetWindowRect(container_, &placed);
  // Turns the rectangle's two corners from screen to shell coordinates, the ones SetBounds uses.
  MapWindowPoints(HWND_DESKTOP, shell_.get(), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(placed.top, 40);
  EXPECT_EQ(placed.right - placed.left, 500);
  EXPECT_EQ(placed.bottom - placed.top, 300);
  RECT view{};
  GetClientRect(views[1], &view);
  EXPECT_EQ(view.right, 500);
  EXPECT_EQ(view.bottom, 300);

  ASSERT_TRUE(host_->Activate("b").ok());
  EXPECT_FALSE(IsWindowVisible(views[0]));
  EXPECT_TRUE(IsWindowVisible(views[1]));

  // No content size: nothing shows.
  host_->SetBounds(Bounds{20, 40, 0, 300});
  EXPECT_FALSE(IsWindowVisible(container_));

  // Tab a is still there, but closing the active tab does not activate it.
  ASSERT_TRUE(host_->CloseTab("b").ok());
  EXPECT_EQ(winHost().activeTabID(), "");
  EXPECT_EQ(pageWindowsIn(container_).size(), 1u);
}

// The controller loads the first window's front end once its first page has been committed.
TEST_F(WindowsHost, ANavigationIsReportedCommittedBeforeItCompletes) {
  addTab("a", "https://a.test/");
  ASSERT_TRUE(waitForEvent("navigation-completed"));
  std::vector<std::string> reports;
  // Comparing the whole filtered list pins down the order and also rules out repeats or other
  // navigation events.
  for (const Event& event : events_) {
    if (event.Type.starts_with("navigation-")) {
      reports.push_back(event.Type + " " + event.TabID + " " + event.URL);
    }
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"navigation-committed a https://a.test/",
                                               "navigation-completed a https://a.test/"}));
}

TEST_F(WindowsHost, RefusesWhatItCannotDo) {
  addTab("a", "");
  // 0.24 lies just under the lower limit. NaN compares false with everything, so a check for too
  // small or too large would let it through; the refusal has to come from a test that the value is
  // in range.
  const struct {
    const char* name;
    std::function<Status()> operation;
    const char* message;
  } cases[] = {
      {"empty identifier", [&] { return host_->AddTab("", "", false); }, "empty tab ID"},
      {"identifier in use", [&] { return host_->AddTab("a", "", false); }, "tab already exists"},
      {"unknown tab", [&] { return host_->Reload("nope"); }, "tab is not ready"},
      {"zoom too small", [&] { return host_->SetZoom("a", 0.24); },
       "zoom must be between 25% and 500%"},
      {"zoom not a number", [&] { return host_->SetZoom("a", std::nan("")); },
       "zoom must be between 25% and 500%"},
      {"site data of a blank page", [&] { return host_->ClearData("a", true); },
       "open a website before clearing site data"},
      {"unknown download", [&] { return host_->CancelDownload("download-1"); },
       "download does not exist"},
      {"relative download folder", [&] { return host_->SetDownloadDirectory("Downloads"); },
       "download directory must be absolute"},
  };
  for (const auto& c : cases) {
    Status status = c.operation();
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error().message(), c.message) << c.name;
  }
  EXPECT_TRUE(host_->SetZoom("a", 0.25).ok());
  // One entry only: the accepted 0.25, the limit itself. The refused zooms above never reached the
  // controller.
  EXPECT_EQ(logged("controller.put_ZoomFactor"),
            std::vector<std::string>{"controller.put_ZoomFactor 0.25"});

  // After Close a command on a tab fails, but closing a tab still succeeds, and the container
  // window no longer exists.
  host_->Close();
  EXPECT_EQ(host_->Reload("a").error().message(), "browser is closed");
  EXPECT_TRUE(host_->CloseTab("a").ok());
  EXPECT_EQ(FindWindowExW(shell_.get(), nullptr, L"STATIC", nullptr), nullptr);
}

TEST_F(WindowsHost, NewRefusesAWrongParentOrFolder) {
  const auto messageOf = [&](NativeWindow parent, const std::filesystem::path& folder) {
    Result<std::unique_ptr<Host>> made = module_.New(parent, folder, {});
    return made ? std::string("made") : made.error().message();
  };
  EXPECT_EQ(messageOf(nullptr, root_.path()), "browser parent window is not ready");
  // A handle that is not null but names no window needs a check of its own. The relative folder is
  // tried with the valid shell, so that the folder alone can be the reason.
  EXPECT_EQ(messageOf(reinterpret_cast<HWND>(std::uintptr_t{0x1234}), root_.path()),
            "browser parent window is invalid");
  EXPECT_EQ(messageOf(shell_.get(), "relative"), "browser data directory must be absolute");
}

TEST_F(WindowsHost, AChromeRegionCutsTheContainerSoTheFrontEndShows) {
  host_->SetBounds(Bounds{0, 0, 400, 300});
  addTab("a", "https://a.test/");
  const std::vector<HWND> views = pageWindowsIn(container_);
  ASSERT_EQ(views.size(), 1u);
  // The fake's page paints the page colour.
  SetClassLongPtrW(views[0], GCLP_HBRBACKGROUND,
                   reinterpret_cast<LONG_PTR>(CreateSolidBrush(kPageColour)));

  // The region spans x 50 to 169 and y 60 to 139: 50 + 120 = 170 and 60 + 80 = 140 are the first
  // values outside, which is why the samples below take (169, 139) and (170, 140).
  ChromeRegion menu;
  menu.ID = "menu";
  menu.X = 50;
  menu.Y = 60;
  menu.Width = 120;
  menu.Height = 80;
  menu.Overlay = true;
  ASSERT_TRUE(host_->SetChromeRegions({menu}).ok());

  // Painting happens inside this call, so the pixels read next are not those of an earlier state.
  RedrawWindow(shell_.get(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The shell's DC without its children clipped away: what the screen shows.
  HDC screen = GetDCEx(shell_.get(), nullptr, DCX_CACHE);
  const struct {
    int x;
    int y;
    COLORREF colour;
  } samples[] = {
      {60, 70, kFrontEndColour},    // inside the region
      {169, 139, kFrontEndColour},  // its last pixel
      {170, 140, kPageColour},      // just outside
      {300, 200, kPageColour},      // the page
      {450, 350, kFrontEndColour},  // outside the content
  };
  for (const auto& sample : samples) {
    EXPECT_EQ(GetPixel(screen, sample.x, sample.y), sample.colour)
        << "at " << sample.x << "," << sample.y;
  }
  ReleaseDC(shell_.get(), screen);

  // Without regions the page covers the whole content again.
  ASSERT_TRUE(host_->SetChromeRegions({}).ok());
  RedrawWindow(shell_.get(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  screen = GetDCEx(shell_.get(), nullptr, DCX_CACHE);
  EXPECT_EQ(GetPixel(screen, 60, 70), kPageColour);
  ReleaseDC(shell_.get(), screen);
}

// Watches the clicks the tests send, after the host's own hook has seen them.
class ClickWatch {
 public:
  ClickWatch() {
    // The count is static because a hook procedure gets no pointer to its owner. It starts anew
    // here, so one watch at a time can count.
    ups_ = 0;
    // Windows runs a low-level hook in the thread that installed it, while that thread handles
    // messages; this is why click has to pump.
    hook_ = SetWindowsHookExW(WH_MOUSE_LL, proc, GetModuleHandleW(nullptr), 0);
  }
  ~ClickWatch() { UnhookWindowsHookEx(hook_); }
  bool installed() const { return hook_ != nullptr; }

  // Clicks at a point of the shell's client area and waits until the click went past every
  // hook.
  bool click(HWND shell, POINT client) {
    POINT screen = client;
    ClientToScreen(shell, &screen);
    // Absolute mouse coordinates run from 0 to 65535 across the primary screen, so the last pixel
    // maps to 65535. With 1920 pixels, x = 60 gives 60 * 65535 / 1919 = 2049.
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT inputs[2]{};
    for (INPUT& input : inputs) {
      input.type = INPUT_MOUSE;
      input.mi.dx = screen.x * 65535 / width;
      input.mi.dy = screen.y * 65535 / height;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    const int before = ups_;
    // SendInput returns how many events it inserted; with fewer than two there may be no release
    // to wait for.
    if (SendInput(2, inputs, sizeof(INPUT)) != 2) {
      return false;
    }
    return pumpUntil([&] { return ups_ > before; });
  }

 private:
  static LRESULT CALLBACK proc(int code, WPARAM message, LPARAM data) {
    // A negative code must be passed on without being acted upon.
    if (code >= 0 && message == WM_LBUTTONUP) {
      ++ups_;
    }
    // The hooks installed earlier run inside this call, so once the pump sees the new count they
    // have had the click as well.
    return CallNextHookEx(nullptr, code, message, data);
  }

  static inline int ups_ = 0;
  HHOOK hook_;
};

TEST_F(WindowsHost, AClickOutsideAnOpenMenuDismissesIt) {
  host_->SetBounds(Bounds{0, 50, 400, 300});
  addTab("a", "https://a.test/");
  ChromeRegion menu;
  menu.ID = "menu";
  menu.X = 20;
  menu.Y = 60;
  menu.Width = 100;
  menu.Height = 100;
  menu.ClipRadius = 9;
  menu.Persistent = true;

  // The content covers x 0 to 399 and y 50 to 349, so (450, 100) is the front end's own area. The
  // corner (20, 60) is in the menu's rectangle, but about 12.7 pixels from the corner circle's
  // centre (29, 69) and so outside the radius of 9: the click belongs to the page.
  const struct {
    const char* name;
    POINT at;
    bool dismisses;
  } cases[] = {
      {"on the menu", {60, 100}, false},
      {"on the front end beside the page", {450, 100}, false},
      {"in the menu's rounded-off corner", {20, 60}, true},
      {"on the page", {300, 250}, true},
  };
  for (const auto& c : cases) {
    // A new set of pop-ups opens (the list goes empty first), and the hook is in place when
    // the list is accepted; this test's hook is installed after it, so it sees clicks last.
    ASSERT_TRUE(host_->SetChromeRegions({}).ok());
    ASSERT_TRUE(host_->SetChromeRegions({menu}).ok()) << c.name;
    ClickWatch watch;
    ASSERT_TRUE(watch.installed());
    events_.clear();
    ASSERT_TRUE(watch.click(shell_.get(), c.at)) << c.name;
    winHost().pollChrome();
    EXPECT_EQ(eventsOf("menu-dismiss").size(), c.dismisses ? 1u : 0u) << c.name;
  }
  // Dismissed once per set of pop-ups.
  ClickWatch watch;
  // The loop's last case already dismissed this set, and events_ is not cleared in between, so the
  // count has to stay at 1.
  ASSERT_TRUE(watch.click(shell_.get(), POINT{300, 250}));
  winHost().pollChrome();
  EXPECT_EQ(eventsOf("menu-dismiss").size(), 1u);
}

TEST_F(WindowsHost, ADownloadReachesTheFolderAndReportsItsProgress) {
  const std::filesystem::path folder = root_.path() / L"Downloads";
  // Nothing in the test creates the folder, so the file written next relies on
  // SetDownloadDirectory to have made it.
  ASSERT_TRUE(host_->SetDownloadDirectory(fromWide(folder.wstring())).ok());
  std::ofstream(folder / L"report.pdf") << "taken";
  addTab("a", "https://a.test/");

  // The engine proposes its own folder, which the host must replace; report.pdf is taken in
  // Downloads, so the name becomes report (1).pdf. The handlers have run when fire returns, so
  // nothing is waited for.
  runtime_->fire("download", L"https://a.test/report.pdf|C:\\engine\\report.pdf|1000");
  const std::string target = fromWide((folder / L"report (1).pdf").wstring());
  EXPECT_EQ(logged("download.put_ResultFilePath"),
            std::vector<std::string>{"download.put_ResultFilePath " + target});
  std::vector<Event> reports = eventsOf("download");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].TabID, "a");
  EXPECT_EQ(reports[0].URL, "https://a.test/report.pdf");
  EXPECT_EQ(reports[0].Path, target);
  EXPECT_EQ(reports[0].Filename, "report (1).pdf");
  EXPECT_EQ(reports[0].Total, 1000);
  EXPECT_EQ(reports[0].State, "downloading");
  const std::string id = reports[0].DownloadID;
  EXPECT_EQ(id.rfind("download-", 0), 0u);

  runtime_->fire("download-progress", L"400");
  // The fake sets the received bytes to the total of 1000 on completion, which is why the last
  // report jumps from 400 without another progress event.
  runtime_->fire("download-completed", L"");
  reports = eventsOf("download");
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].Received, 400);
  EXPECT_EQ(reports[1].State, "downloading");
  EXPECT_EQ(reports[2].Received, 1000);
  EXPECT_EQ(reports[2].State, "completed");
  EXPECT_EQ(reports[2].DownloadID, id);

  // A cancelled download reports so at once, whatever the engine says later.
  ASSERT_TRUE(host_->CancelDownload(id).ok());
  EXPECT_EQ(logged("download.Cancel").size(), 1u);
  // The fake's Cancel only writes its log line, leaves the state at completed and calls no
  // handler, so this report is the host's own.
  EXPECT_EQ(eventsOf("download").back().State, "cancelled");
}

TEST_F(WindowsHost, APrivateTabGetsItsOwnProfile) {
  const auto profileOf = [&](const std::string& id) {
    // Emptying the log first leaves the lines of this tab alone, so a single match is the one
    // controller made for it.
    runtime_->reset();
    addTab(id, "https://private.test/", true);
    const std::vector<std::string> made = logged("environment.CreateCoreWebView2ControllerWith");
    return made.size() == 1 ? made[0] : "no private controller";
  };
  addTab("regular", "https://a.test/");
  EXPECT_TRUE(logged("environment.CreateCoreWebView2ControllerWithOptions").empty());

  const std::string first = profileOf("p1");
  const std::string second = profileOf("p2");
  const std::string prefix = "environment.CreateCoreWebView2ControllerWithOptions profile=Private-";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - std::string(" inprivate=1").size()), " inprivate=1");
  // Prefix and suffix are fixed, so the total length leaves exactly 32 characters for the part
  // that differs between private tabs.
  EXPECT_EQ(first.size(), prefix.size() + 32 + std::string(" inprivate=1").size());
  EXPECT_NE(first, second);

  // With an extension allowed in private tabs the profile is an ordinary, temporary one.
  module_.SetPrivateExtensions({PrivateExtension{"abcdefghijklmnopabcdefghijklmnop", "C:\\ext"}});
  const std::string temporary = profileOf("p3");
  EXPECT_EQ(temporary.rfind(prefix + "Ext-", 0), 0u) << temporary;
  EXPECT_EQ(temporary.substr(temporary.size() - std::string(" inprivate=0").size()),
            " inprivate=0");
  // The runtime cannot load extensions into it; the page loads anyway.
  EXPECT_EQ(logged("webview.Navigate"),
            std::vector<std::string>{"webview.Navigate https://private.test/"});
}

}  // namespace
}  // namespace pembrel::browser::win
