// The WebKitGTK engine host with real views, a real pointer and real pages from 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include "base/glib_handles.h"
#include "browser/gtk/webkit_host_module.h"
#include "browser/store_sentinel.h"
#include "gui_fixture.h"
#include "local_server.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// These match #0000ff and #00ff00 in the pages "/one" and "/two" and have to change with them. A
// pixel on the screen then tells which page, or the front end, is really visible.
constexpr Colour kPageOneColour{0, 0, 255};
constexpr Colour kPageTwoColour{0, 255, 0};

// The parts go into the HTML unescaped, and the colour stands inside a single-quoted attribute.
// The script comes after the body's content, so it can reach those elements as it runs.
std::string page(const std::string& title, const std::string& colour, const std::string& body = "",
                 const std::string& script = "") {
  return "<!doctype html><title>" + title + "</title><body style='margin:0;background:" + colour +
         "'>" + body + "<script>" + script + "</script></body>";
}

// A link or button that fills the whole page, so a click anywhere on the page hits it.
std::string wholePage(const std::string& element, const std::string& attributes) {
  return "<" + element + " " + attributes +
         " style='display:block;position:fixed;inset:0;width:100%;height:100%;border:0;"
         "background:#0000ff'>x</" +
         element + ">";
}

// Cairo hands over the PNG in pieces, so each one is appended. The explicit length keeps zero
// bytes, which a PNG contains and a C string would end at.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws the icon in memory, so the test needs no image file. The drawing context goes before the
// surface is written, and the surface only after the whole PNG is in the string.
std::string redSquarePng() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, appendPng, &png);
  cairo_surface_destroy(surface);
  return png;
}

// A port on 127.0.0.1 that refuses connections: bound once, then closed again.
int closedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel for a free one at bind(), and getsockname() then reads back
  // which it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  // The socket address holds the port in network byte order; the tests put it into an address as a
  // plain number.
  return ntohs(address.sin_port);
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// is complete when this returns.
void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a wrong
// size or wrong contents in the comparison.
std::string readFile(const std::filesystem::path& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return contents.str();
}

// With an error code the iterator does not throw for a folder that is missing; it yields nothing.
// A missing folder and an empty one therefore give the same empty list.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The engine asks the system's location service for positions: the test stands in for it with
// a fixed place.
gboolean providePosition(WebKitGeolocationManager* manager, gpointer) {
  // Latitude, longitude and an accuracy in metres. The pages report just that a position came, so
  // the values themselves do not matter to the tests.
  WebKitGeolocationPosition* position = webkit_geolocation_position_new(52.52, 13.40, 10);
  webkit_geolocation_manager_update_position(manager, position);
  webkit_geolocation_position_free(position);
  // TRUE marks the start signal as handled, so WebKit does not turn to the system's location
  // service.
  return TRUE;
}

// A view's pages find a camera, a microphone and a position source even on a virtual display.
void standInForDevices(WebKitWebView* view) {
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
  WebKitGeolocationManager* location =
      webkit_web_context_get_geolocation_manager(webkit_web_view_get_context(view));
  // Views can share one context and so one location manager. An earlier connection of this
  // function is removed first, so that calling this for several tabs leaves a single handler and
  // not one per tab.
  g_signal_handlers_disconnect_by_func(location, reinterpret_cast<gpointer>(providePosition),
                                       nullptr);
  g_signal_connect(location, "start", G_CALLBACK(providePosition), nullptr);
}

bool isDownload(const Event& event) {
  return event.Type == "download";
}

// Gives each test its own data folder, local server, window and host. Tests act through host_ or
// with a real pointer and keyboard, then look at three things: the events in log_, the colours on
// the screen and what a script in the page answers.
class WebKitHostTest : public ::testing::Test {
 protected:
  // The content rectangle in an 800 by 600 window: it begins 40 pixels down and 40 + 560 reaches
  // the lower edge. The point (400, 300), used all over the tests, lies in the page, while (400,
  // 20) lies in the front end's strip.
  static constexpr Bounds kContent{0, 40, 800, 560};

  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    // mkdtemp() replaces the six X in place, so this has to be a writable array and not a pointer
    // to a literal.
    char folder[] = "/tmp/pembrel-gui-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dataDir_ = folder;
    // The buttons of the two opener pages fill the page, so a click at its middle opens the window
    // by a real user gesture. Paths such as /slow and /stalled/report.pdf are not in this map;
    // LocalServer has to answer them itself.
    server_ = std::make_unique<LocalServer>(std::map<std::string, std::string>{
        {"/one", page("One", "#0000ff")},
        {"/two", page("Two", "#00ff00")},
        {"/opener",
         page("Opener", "#0000ff", wholePage("button", "onclick=\"window.open('/two')\""))},
        {"/closer", page("Closer", "#0000ff", "", "setTimeout(() => window.close(), 100)")},
        {"/blank-opener",
         page("Blank opener", "#0000ff",
              wholePage("button", "onclick=\"window.w = window.open('', 'named')\""))},
        {"/with-icon", "<link rel=icon href=/icon.png>" + page("Icon", "#0000ff")},
        {"/icon.png", redSquarePng()},
    });
    // The window comes first because the host is built into it. The bounds are set last, before
    // any tab exists, so that the tabs appear in the content rectangle.
    window_ = std::make_unique<ShellWindow>(800, 600);
    host_ = newHost(*window_, log_);
    host_->SetBounds(kContent);
  }

  // Takes things down in the reverse order of use: the host before the window it lives in, then
  // the server, and the data folder last, when the host no longer uses it. host_ is null when
  // SetUp() skipped or New() failed, so it is checked first.
  void TearDown() override {
    if (host_) {
      host_->Close();
    }
    host_.reset();
    window_.reset();
    server_.reset();
    removeDataFolder(dataDir_);
  }

  // Makes a host that reports to the given log, which therefore has to outlive it. Hosts made in
  // one test share one data folder, as the windows of one browser do. A failure is recorded with
  // its message and gives null.
  std::unique_ptr<Host> newHost(ShellWindow& window, EventLog& log) {
    Result<std::unique_ptr<Host>> host =
        module_.New(window.window(), dataDir_ / "Browser", log.callback());
    EXPECT_TRUE(host.ok()) << (host.ok() ? "" : host.error().message());
    return host.ok() ? std::move(host.value()) : nullptr;
  }

  // These wrappers put in the test's host. The namespace has to be written out, because the plain
  // name would find the member itself and not the free function.
  std::string evaluate(const std::string& tab, const std::string& script) {
    return testing::evaluate(*host_, tab, script);
  }
  std::string waitForAnswer(const std::string& tab, const std::string& script,
                            const std::string& expected) {
    return testing::waitForAnswer(*host_, tab, script, expected);
  }
  // The body is the inside of an async function: it may use await, and what it returns comes back
  // as JSON text. Use this for answers that arrive later, and evaluate() for those that are there
  // at once.
  std::string settle(const std::string& tab, const std::string& body) {
    return testing::settle(*host_, tab, body);
  }

  // Replaces the host by one whose controller answers every page's new-window request at once
  // with AddRelatedTab for a new tab `popupID`, as the real controller does; `adopted_` keeps
  // the answer.
  void adoptPopupsAs(const std::string& popupID) {
    // The old host leaves the window before a second one is built into the same overlay.
    host_->Close();
    auto record = log_.callback();
    // The callback reads host_ when an event arrives and not when it is made. By then host_ is the
    // new host, since it is assigned below before any tab is added.
    Result<std::unique_ptr<Host>> made = module_.New(
        window_->window(), dataDir_ / "Browser", [this, popupID, record](const Event& event) {
          // The request is logged before it is answered, so it stands in the log ahead of whatever
          // the new tab reports.
          record(event);
          if (event.Type == "new-tab") {
            adopted_ = host_->AddRelatedTab(popupID, event.URL, event.TabID);
          }
        });
    ASSERT_TRUE(made.ok()) << made.error().message();
    host_ = std::move(made.value());
    host_->SetBounds(kContent);
  }

  // Shows a tab whose page is the whole-page window.open button, and clicks it.
  void clickOpener(const std::string& tab) {
    ASSERT_TRUE(host_->Activate(tab).ok());
    // The click goes to the screen and hits whatever is there, so the page has to be painted
    // first.
    ASSERT_TRUE(window_->waitForColour(400, 300, kPageOneColour));
    click(window_->rootX(400), window_->rootY(300));
  }

  // Waits for the end of a load in one tab at exactly this address. An event recorded earlier
  // satisfies it too, so a test that loads the same address again has to clear the log before it
  // does.
  std::optional<Event> completed(const std::string& tab, const std::string& url) {
    return log_.waitFor([&](const Event& event) {
      return event.Type == "navigation-completed" && event.TabID == tab && event.URL == url;
    });
  }

  // Puts a tab on the first page and waits until it is on screen.
  void openPageOne(const std::string& tab = "a") {
    ASSERT_TRUE(host_->AddTab(tab, server_->url("/one"), false).ok());
    ASSERT_TRUE(completed(tab, server_->url("/one")));
    ASSERT_TRUE(window_->waitForColour(400, 300, kPageOneColour));
  }

  std::filesystem::path dataDir_;
  WebKitHostModule module_;
  std::unique_ptr<LocalServer> server_;
  std::unique_ptr<ShellWindow> window_;
  // Declared before host_, so that it is destroyed after it: the host holds a callback into this
  // log.
  EventLog log_;
  std::unique_ptr<Host> host_;
  // Empty until a page has asked for a new window. A test checks that first, since an unset answer
  // means that the callback never ran.
  std::optional<Status> adopted_;
};

// Each call is wrong in a different respect, so each message belongs to one check: no window at
// all, a widget that is no window, a relative folder, and a window whose content is not an
// overlay.
TEST_F(WebKitHostTest, NewRefusesWhatIsNoShellWindow) {
  EXPECT_EQ(module_.New(nullptr, dataDir_, nullptr).error().message(),
            "browser parent window is not ready");
  GtkWidget* label = gtk_label_new("not a window");
  // A new label has a floating reference and no parent that would take it. Sinking makes it the
  // test's own, to be released by the unref below.
  g_object_ref_sink(label);
  EXPECT_EQ(module_.New(label, dataDir_, nullptr).error().message(),
            "browser parent window is invalid");
  g_object_unref(label);
  EXPECT_EQ(module_.New(window_->window(), "relative/profile", nullptr).error().message(),
            "browser data directory must be absolute");
  GtkWidget* bare = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(module_.New(bare, dataDir_, nullptr).error().message(),
            "create browser child window: the shell window's content is not a GtkOverlay");
  // GTK itself keeps a reference to a top-level window, so it has to be destroyed and not just
  // released.
  gtk_widget_destroy(bare);
}

TEST_F(WebKitHostTest, TabNavigatesAndReportsAddressTitleLoadingAndHistory) {
  const std::string one = server_->url("/one");
  const std::string two = server_->url("/two");
  ASSERT_TRUE(host_->AddTab("a", one, false).ok());
  const std::optional<Event> first = completed("a", one);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->Loading);
  EXPECT_FALSE(first->CanGoBack);
  EXPECT_TRUE(first->Error.empty());
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "state" && e.Loading; }));
  // The engine may read the title after the load has finished.
  EXPECT_TRUE(log_.waitFor([&](const Event& e) { return e.URL == one && e.Title == "One"; }));

  ASSERT_TRUE(host_->Navigate("a", two).ok());
  ASSERT_TRUE(completed("a", two));
  EXPECT_TRUE(log_.waitFor([&](const Event& e) {
    return e.URL == two && e.Title == "Two" && e.CanGoBack && !e.CanGoForward;
  }));

  // The first visit left events with the same address and title in the log. Once it is cleared, a
  // match can only come from going back.
  log_.clear();
  ASSERT_TRUE(host_->Back("a").ok());
  EXPECT_TRUE(log_.waitFor([&](const Event& e) {
    return e.Type == "state" && e.URL == one && e.Title == "One" && e.CanGoForward;
  }));
}

TEST_F(WebKitHostTest, FailedLoadShowsAnErrorAndAStoppedOneDoesNot) {
  // This page has to be still loading when Stop() comes, or there would be nothing left to cancel.
  ASSERT_TRUE(host_->AddTab("a", server_->url("/slow"), false).ok());
  ASSERT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "state" && e.Loading; }));
  log_.clear();
  ASSERT_TRUE(host_->Stop("a").ok());
  // Nothing runs the main loop between Stop() and this check, so the state has to be reported from
  // within the call. The front end can then drop its loading sign without waiting for the engine.
  ASSERT_FALSE(log_.events().empty());
  EXPECT_EQ(log_.events().front().Type, "state");
  EXPECT_FALSE(log_.events().front().Loading);
  const std::optional<Event> stopped =
      log_.waitFor([](const Event& e) { return e.Type == "navigation-completed"; }, 5s);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->Error.empty()) << "a cancelled load is no error: " << stopped->Error;

  log_.clear();
  // A port that refuses connections fails at once and without any outside network, which makes
  // this a real load error and not a cancelled one.
  ASSERT_TRUE(host_->Navigate("a", "http://127.0.0.1:" + std::to_string(closedPort()) + "/").ok());
  const std::optional<Event> failed =
      log_.waitFor([](const Event& e) { return e.Type == "navigation-completed"; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Error, "This page could not be loaded.");
  EXPECT_FALSE(failed->Loading);
}

TEST_F(WebKitHostTest, FirstTabShowsAtOnceAndActivateSwitches) {
  openPageOne("a");
  ASSERT_TRUE(host_->AddTab("b", server_->url("/two"), false).ok());
  ASSERT_TRUE(completed("b", server_->url("/two")));
  // The second page has finished loading by now. The extra time would let it show up if a loaded
  // tab came to the front by itself.
  runFor(300ms);
  EXPECT_TRUE(near(window_->pixel(400, 300), kPageOneColour)) << "a new tab is created hidden";

  ASSERT_TRUE(host_->Activate("b").ok());
  EXPECT_TRUE(window_->waitForColour(400, 300, kPageTwoColour));
  ASSERT_TRUE(host_->Activate("a").ok());
  EXPECT_TRUE(window_->waitForColour(400, 300, kPageOneColour));
  // Outside the content rectangle the front end shows.
  EXPECT_TRUE(near(window_->pixel(400, 20), kFrontEndColour));

  ASSERT_TRUE(host_->CloseTab("a").ok());
  // No tab is active now and none is activated: the front end shows through the empty content.
  EXPECT_TRUE(window_->waitForColour(400, 300, kFrontEndColour));
  // A closed tab's identifier is refused like one that never existed.
  EXPECT_EQ(host_->Activate("a").error().message(), "tab is not ready");
}

TEST_F(WebKitHostTest, HoverRegionIsCutOutOnlyWhileThePointerIsOverIt) {
  openPageOne();
  // The pointer starts well away from the region, so the hover event below comes from moving onto
  // it.
  movePointer(window_->rootX(100), window_->rootY(300));
  ChromeRegion close;
  close.ID = "close";
  // Regions use the window's coordinates, like the content rectangle. This one covers 700 to 780
  // across and 50 to 90 down: (740, 70) is its centre, and (690, 70) lies ten pixels to the left
  // of it, still on the page.
  close.X = 700;
  close.Y = 50;
  close.Width = 80;
  close.Height = 40;
  ASSERT_TRUE(host_->SetChromeRegions({close}).ok());
  runFor(200ms);
  EXPECT_TRUE(near(window_->pixel(740, 70), kPageOneColour));

  // The log is cleared before each move, so that the event found belongs to that move. Entering
  // lists the region's identifier, and leaving gives an empty list.
  log_.clear();
  movePointer(window_->rootX(740), window_->rootY(70));
  const std::optional<Event> over =
      log_.waitFor([](const Event& e) { return e.Type == "chrome-hover"; }, 2s);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->Regions, std::vector<std::string>{"close"});
  EXPECT_TRUE(window_->waitForColour(740, 70, kFrontEndColour));
  EXPECT_TRUE(near(window_->pixel(690, 70), kPageOneColour)) << "only the region is cut out";

  log_.clear();
  movePointer(window_->rootX(100), window_->rootY(300));
  const std::optional<Event> away =
      log_.waitFor([](const Event& e) { return e.Type == "chrome-hover"; }, 2s);
  ASSERT_TRUE(away);
  EXPECT_TRUE(away->Regions.empty());
  EXPECT_TRUE(window_->waitForColour(740, 70, kPageOneColour));
}

TEST_F(WebKitHostTest, PersistentRegionIsCutOutAndAPageClickDismissesItOnce) {
  openPageOne();
  ChromeRegion menu;
  menu.ID = "menu";
  menu.X = 100;
  menu.Y = 100;
  menu.Width = 200;
  menu.Height = 150;
  // The corner's arc has its centre at (109, 109). The point (100, 100) is about 12.7 pixels away
  // from there, more than the radius of 9, so it lies outside the cut-out and shows the page.
  menu.ClipRadius = 9;
  menu.Persistent = true;
  ASSERT_TRUE(host_->SetChromeRegions({menu}).ok());
  EXPECT_TRUE(window_->waitForColour(200, 175, kFrontEndColour));
  EXPECT_TRUE(near(window_->pixel(100, 100), kPageOneColour)) << "the corner is rounded off";
  EXPECT_TRUE(near(window_->pixel(500, 400), kPageOneColour));

  // A click on the menu reaches the front end through the cut-out and dismisses nothing.
  click(window_->rootX(200), window_->rootY(175));
  runFor(200ms);
  EXPECT_EQ(window_->frontEndClicks(), 1);
  EXPECT_EQ(log_.count("menu-dismiss"), 0);

  // This point lies outside the menu, which spans 100 to 300 across and 100 to 250 down. A second
  // click on the page then finds the menu already dismissed and must not report it again.
  click(window_->rootX(500), window_->rootY(400));
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "menu-dismiss"; }, 2s));
  click(window_->rootX(520), window_->rootY(420));
  runFor(300ms);
  EXPECT_EQ(log_.count("menu-dismiss"), 1);
  EXPECT_EQ(window_->frontEndClicks(), 1);

  // The same list again keeps the dismissal; a moved menu is a new one.
  ASSERT_TRUE(host_->SetChromeRegions({menu}).ok());
  click(window_->rootX(500), window_->rootY(400));
  runFor(300ms);
  EXPECT_EQ(log_.count("menu-dismiss"), 1);
  // One pixel is enough to make the list a different one, and the next page click may dismiss
  // again. The log is not cleared in this test, so the count goes on from 1 to 2.
  menu.X += 1;
  ASSERT_TRUE(host_->SetChromeRegions({menu}).ok());
  click(window_->rootX(500), window_->rootY(400));
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "menu-dismiss"; }, 2s));
  EXPECT_EQ(log_.count("menu-dismiss"), 2);

  // No regions: the whole content is the page's again.
  ASSERT_TRUE(host_->SetChromeRegions({}).ok());
  EXPECT_TRUE(window_->waitForColour(200, 175, kPageOneColour));
}

TEST_F(WebKitHostTest, WindowOpenBecomesARelatedTab) {
  // The controller answers a new-window request with AddRelatedTab while the engine waits.
  adoptPopupsAs("popup");
  ASSERT_TRUE(host_->AddTab("opener", server_->url("/opener"), false).ok());
  ASSERT_TRUE(completed("opener", server_->url("/opener")));
  clickOpener("opener");
  const std::optional<Event> request =
      log_.waitFor([](const Event& e) { return e.Type == "new-tab"; });
  ASSERT_TRUE(request);
  EXPECT_EQ(request->TabID, "opener");
  EXPECT_EQ(request->URL, server_->url("/two"));
  // Has a value only if the callback called AddRelatedTab() while the page's request was being
  // handled, which is what ties the new tab to its opener.
  ASSERT_TRUE(adopted_);
  EXPECT_TRUE(adopted_->ok()) << adopted_->error().message();
  EXPECT_TRUE(log_.waitFor([&](const Event& e) {
    return e.TabID == "popup" && e.URL == server_->url("/two") && e.Title == "Two";
  }));
}

TEST_F(WebKitHostTest, WindowOpenWithoutAnAddressGivesABlankTabThatItsOpenerFills) {
  adoptPopupsAs("popup");
  // This opener passes an empty address and keeps the window it gets in window.w, through which
  // the script below steers the new tab.
  ASSERT_TRUE(host_->AddTab("opener", server_->url("/blank-opener"), false).ok());
  ASSERT_TRUE(completed("opener", server_->url("/blank-opener")));
  clickOpener("opener");
  const std::optional<Event> request =
      log_.waitFor([](const Event& e) { return e.Type == "new-tab"; });
  ASSERT_TRUE(request);
  EXPECT_EQ(request->URL, "about:blank");
  ASSERT_TRUE(adopted_);
  ASSERT_TRUE(adopted_->ok()) << adopted_->error().message();
  // The opener holds the new window and navigates it, as pages do with a blank pop-up.
  EXPECT_EQ(waitForAnswer("opener", "!!window.w && !window.w.closed", "true"), "true");
  evaluate("opener", "window.w.location = '/two'; true");
  EXPECT_TRUE(completed("popup", server_->url("/two")));
  // The pop-up has loaded in the background; its green can only be seen once it is the active tab.
  ASSERT_TRUE(host_->Activate("popup").ok());
  EXPECT_TRUE(window_->waitForColour(400, 300, kPageTwoColour));
}

// The page calls window.close() 100 ms after its script has run. The reload at the end is the
// probe: on a tab that the host had closed by itself it would fail with "tab is not ready".
TEST_F(WebKitHostTest, WindowCloseAsksTheControllerToCloseTheTab) {
  ASSERT_TRUE(host_->AddTab("a", server_->url("/closer"), false).ok());
  const std::optional<Event> request =
      log_.waitFor([](const Event& e) { return e.Type == "close-tab"; });
  ASSERT_TRUE(request);
  EXPECT_EQ(request->TabID, "a");
  // The host leaves closing to the controller.
  EXPECT_TRUE(host_->Reload("a").ok());
}

TEST_F(WebKitHostTest, SentinelNavigationIsCancelledAndOnlyAClickAsksForAnInstall) {
  openPageOne();
  const std::string item = "abcdefghijklmnopabcdefghijklmnop";
  const std::string storePage = "https://chromewebstore.google.com/detail/some-name/" + item;
  const std::string sentinel = std::string(kStoreSentinelPrefix) + item;
  // Goes past the host to the WebKit view on the screen, because only the view can load local HTML
  // under the store's address. The visible view is that of tab "a", the only tab.
  auto* view = WEBKIT_WEB_VIEW(visiblePageView(window_->overlay()));
  ASSERT_NE(view, nullptr);

  // A script's navigation to the sentinel is cancelled without an install request.
  log_.clear();
  // The 300 ms let the load finish first, so its completion is in the log before the script
  // leaves. The new title marks the moment just before the navigation, which itself leaves no
  // event to wait for.
  const std::string leave =
      "setTimeout(() => { document.title = 'Leaving'; location.href = '" + sentinel + "'; }, 300)";
  webkit_web_view_load_html(view, page("Store", "#0000ff", "", leave).c_str(), storePage.c_str());
  ASSERT_TRUE(completed("a", storePage));
  ASSERT_TRUE(log_.waitFor([](const Event& e) { return e.Title == "Leaving"; }));
  runFor(500ms);
  EXPECT_EQ(log_.count("store-install"), 0);
  // The count covers everything since the log was cleared: one completed load is the page itself,
  // and a second would be the sentinel.
  EXPECT_EQ(log_.count("navigation-completed"), 1) << "the sentinel is never loaded";
  EXPECT_EQ(log_.events().back().URL, storePage);
  EXPECT_FALSE(log_.events().back().Loading);

  // A click on the page's install link asks for the item shown.
  log_.clear();
  // The same address as in the script's attempt, now behind a link that fills the page. The two
  // halves differ just in who starts the navigation.
  webkit_web_view_load_html(
      view, page("Store", "#0000ff", wholePage("a", "href='" + sentinel + "'")).c_str(),
      storePage.c_str());
  ASSERT_TRUE(completed("a", storePage));
  ASSERT_TRUE(window_->waitForColour(400, 300, kPageOneColour));
  click(window_->rootX(400), window_->rootY(300));
  const std::optional<Event> install =
      log_.waitFor([](const Event& e) { return e.Type == "store-install"; });
  ASSERT_TRUE(install);
  EXPECT_EQ(install->TabID, "a");
  // The event carries the address of the page shown and not that of the sentinel link that was
  // clicked.
  EXPECT_EQ(install->URL, storePage);
  runFor(300ms);
  EXPECT_EQ(log_.count("navigation-completed"), 1) << "the sentinel is never loaded";
}

TEST_F(WebKitHostTest, BoundChordsInAPageBecomeShortcutsOncePerPress) {
  constexpr unsigned kT = 0x54;
  // The chord is bound before the tab exists, so the tab has to pick up the host's bindings when
  // it is made.
  host_->SetShortcuts({{Key{kT, true, false, false}, "new-tab"}});
  openPageOne();
  movePointer(window_->rootX(400), window_->rootY(300));
  ASSERT_TRUE(host_->Focus("a").ok());
  // Key presses go to the display and reach whichever window is active, so the first press has to
  // wait for this one.
  ASSERT_TRUE(runUntil([&] { return gtk_window_is_active(window_->window()); }, 5s));

  pressKey(GDK_KEY_Control_L);
  // Two presses without a release between them are what a held key produces. The count of 1
  // further down shows that the second was not taken for a new press.
  pressKey(GDK_KEY_t);
  pressKey(GDK_KEY_t);  // held down: the keyboard repeats it
  releaseKey(GDK_KEY_t);
  releaseKey(GDK_KEY_Control_L);
  const std::optional<Event> shortcut =
      log_.waitFor([](const Event& e) { return e.Type == "shortcut"; }, 2s);
  ASSERT_TRUE(shortcut);
  EXPECT_EQ(shortcut->TabID, "a");
  EXPECT_EQ(shortcut->Action, "new-tab");
  runFor(200ms);
  EXPECT_EQ(log_.count("shortcut"), 1);

  // Unbound keys go to the page; Escape stops a page only while it loads.
  pressKey(GDK_KEY_t);
  releaseKey(GDK_KEY_t);
  pressKey(GDK_KEY_Escape);
  releaseKey(GDK_KEY_Escape);
  runFor(200ms);
  EXPECT_EQ(log_.count("shortcut"), 1);
  // The Escape before this was pressed on a page that had finished loading and brought no
  // shortcut. From here on the page is still loading, so the same key has to give "stop".
  log_.clear();
  ASSERT_TRUE(host_->Navigate("a", server_->url("/slow")).ok());
  ASSERT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "state" && e.Loading; }));
  pressKey(GDK_KEY_Escape);
  releaseKey(GDK_KEY_Escape);
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Action == "stop"; }, 2s));
}

TEST_F(WebKitHostTest, CtrlIsReportedWhileTheWindowIsInTheForeground) {
  openPageOne();
  ChromeRegion drag;
  // X and Y stay at their defaults. The region stands for the strip above the content, which is
  // 800 wide and 40 high, while the pointer rests on the page below it.
  drag.ID = "drag";
  drag.Width = 800;
  drag.Height = 40;
  ASSERT_TRUE(host_->SetChromeRegions({drag}).ok());
  movePointer(window_->rootX(400), window_->rootY(300));
  ASSERT_TRUE(runUntil([&] { return gtk_window_is_active(window_->window()); }, 5s));
  pressKey(GDK_KEY_Control_L);
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "ctrl-down"; }, 2s));
  releaseKey(GDK_KEY_Control_L);
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "ctrl-up"; }, 2s));
}

TEST_F(WebKitHostTest, SwitchingToAnotherWindowDismissesOpenMenus) {
  openPageOne();
  ChromeRegion menu;
  menu.ID = "menu";
  menu.X = 100;
  menu.Y = 100;
  menu.Width = 200;
  menu.Height = 150;
  menu.Persistent = true;
  movePointer(window_->rootX(400), window_->rootY(300));
  ASSERT_TRUE(runUntil([&] { return gtk_window_is_active(window_->window()); }, 5s));
  ASSERT_TRUE(host_->SetChromeRegions({menu}).ok());
  // Setting a menu in the active window must not dismiss it by itself; without this check the
  // event awaited below could be one that came too early.
  runFor(200ms);
  EXPECT_EQ(log_.count("menu-dismiss"), 0);

  // Another window comes to the front, over this one and under the pointer.
  ShellWindow other(800, 600);
  // Ten pixels off the earlier position, so that the pointer really moves even if both windows lie
  // at the same place on the screen.
  movePointer(other.rootX(410), other.rootY(310));
  ASSERT_TRUE(runUntil([&] { return !gtk_window_is_active(window_->window()); }, 5s));
  EXPECT_TRUE(log_.waitFor([](const Event& e) { return e.Type == "menu-dismiss"; }, 2s));

  // Keys pressed for another window are not this window's Ctrl.
  pressKey(GDK_KEY_Control_L);
  // Ctrl stays down for 200 ms, so that a report would have time to come if the host took the key
  // for its own.
  runFor(200ms);
  releaseKey(GDK_KEY_Control_L);
  EXPECT_EQ(log_.count("ctrl-down"), 0);
}

TEST_F(WebKitHostTest, PageToolsAnswerThroughEvents) {
  openPageOne();
  // The quotes are part of the page's text and of the queries, so a query that was not passed on
  // exactly would miss its match or break.
  evaluate("a", "document.body.append('A \"quoted\" word')");
  struct FindCase {
    std::string query;
    bool backward;
    std::string found;
  };
  // The order counts, because a search goes on from the match before it. The second case finds the
  // one occurrence of the word; the third looks backwards from there and has to come round from
  // the end to find it again.
  for (const FindCase& find : std::vector<FindCase>{
           {"no such \"text\"", true, "false"},
           {"\"quoted\" word", false, "true"},
           {"QUOTED", true, "true"},  // not case-sensitive, and wrapping around from the end
       }) {
    // Without this, waitFor() would find the result of the case before.
    log_.clear();
    ASSERT_TRUE(host_->Find("a", find.query, find.backward).ok());
    std::optional<Event> found =
        log_.waitFor([](const Event& e) { return e.Type == "find-result"; });
    ASSERT_TRUE(found) << find.query;
    EXPECT_EQ(found->TabID, "a");
    EXPECT_EQ(found->Text, find.found) << find.query;
    EXPECT_TRUE(found->Error.empty()) << found->Error;
  }

  ASSERT_TRUE(host_->Source("a").ok());
  std::optional<Event> source = log_.waitFor([](const Event& e) { return e.Type == "source"; });
  ASSERT_TRUE(source);
  EXPECT_NE(source->Text.find("<title>One</title>"), std::string::npos) << source->Text;

  ASSERT_TRUE(host_->ClearData("a", false).ok());
  std::optional<Event> cleared =
      log_.waitFor([](const Event& e) { return e.Type == "data-cleared"; });
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->Error.empty()) << cleared->Error;

  std::optional<Result<std::string>> answer;
  ASSERT_TRUE(
      host_->Evaluate("a", "({sum: 1 + 2})", [&](Result<std::string> r) { answer = std::move(r); })
          .ok());
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok()) << answer->error().message();
  EXPECT_EQ(answer->value(), R"({"sum":3})");

  // The old answer has to go, or the wait below would end at once with it.
  answer.reset();
  ASSERT_TRUE(host_
                  ->Evaluate("a", "throw new Error('broken')",
                             [&](Result<std::string> r) { answer = std::move(r); })
                  .ok());
  // Evaluate() itself has succeeded, since the script could be started. What the script throws
  // comes through the callback, as a failed result with a fixed beginning.
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error().message().rfind("script failed: ", 0), 0u);
  EXPECT_EQ(host_->Find("nope", "x", false).error().message(), "tab is not ready");
}

TEST_F(WebKitHostTest, ZoomScalesThePageWithinItsLimits) {
  openPageOne();
  ASSERT_EQ(evaluate("a", "innerWidth"), "800");
  // The page lays itself out in CSS pixels: zoomed in, fewer of them fit into the view.
  struct ZoomCase {
    double factor;
    std::string innerWidth;
  };
  // The view is 800 wide: 800 / 2 = 400, 800 / 0.25 = 3200 and 800 / 5 = 160. The last two factors
  // are the limits themselves, which are allowed.
  for (const ZoomCase& zoom : std::vector<ZoomCase>{{2, "400"}, {0.25, "3200"}, {5, "160"}}) {
    ASSERT_TRUE(host_->SetZoom("a", zoom.factor).ok()) << zoom.factor;
    EXPECT_EQ(waitForAnswer("a", "innerWidth", zoom.innerWidth), zoom.innerWidth) << zoom.factor;
  }
  // Two values lie just outside the limits. NaN is there because every comparison with it is
  // false, so a check for too small or too large would let it through.
  for (const double refused : {0.24, 5.01, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
    const Status zoomed = host_->SetZoom("a", refused);
    ASSERT_FALSE(zoomed.ok()) << refused;
    EXPECT_EQ(zoomed.error().message(), "zoom must be between 25% and 500%");
  }
  // A wrongly accepted zoom would need time to reach the page's layout. After the wait the width
  // is still the one from the last accepted factor, 5.
  runFor(200ms);
  EXPECT_EQ(evaluate("a", "innerWidth"), "160") << "a refused zoom keeps the page's zoom";
}

TEST_F(WebKitHostTest, VolumeScalesMediaWhilePagesReadBackTheirOwnVolume) {
  openPageOne();
  // The page's script sets 0.8 through its own accessor, before or after the host's level is
  // known. The element's real volume has to be the product of the two.
  const std::string addAudio =
      "document.body.append(document.createElement('audio')); "
      "document.querySelector('audio').volume = 0.8";
  // A fresh frame's own accessor reads the element's real volume.
  const std::string readBoth =
      "(() => { const a = document.querySelector('audio');"
      " const f = document.body.appendChild(document.createElement('iframe'));"
      " const real = Object.getOwnPropertyDescriptor(f.contentWindow.HTMLMediaElement.prototype,"
      " 'volume').get.call(a); return [a.volume, Math.round(real * 100) / 100]; })()";
  evaluate("a", addAudio);
  ASSERT_TRUE(host_->SetVolume("a", 0.5, false).ok());
  // The page reads back the 0.8 it set, while the element plays at 0.8 × 0.5 = 0.4. The script
  // rounds to two decimals so that the binary fraction does not spoil the comparison.
  EXPECT_EQ(evaluate("a", readBoth), "[0.8,0.4]");

  // A remembered level holds for the next document.
  ASSERT_TRUE(host_->SetVolume("a", 0.25, true).ok());
  log_.clear();
  ASSERT_TRUE(host_->Reload("a").ok());
  ASSERT_TRUE(completed("a", server_->url("/one")));
  // The reload threw the first element away. The new one gets no SetVolume() call of its own, so
  // 0.8 × 0.25 = 0.2 can only come from the remembered level.
  evaluate("a", addAudio);
  EXPECT_EQ(evaluate("a", readBoth), "[0.8,0.2]");
}

TEST_F(WebKitHostTest, EachViewKeepsItsOwnVolumeLevel) {
  openPageOne("opener");
  ASSERT_TRUE(host_->SetVolume("opener", 0.25, true).ok());
  // A view the opener's page opened, or a duplicate of it, starts at full volume.
  ASSERT_TRUE(host_->AddRelatedTab("related", server_->url("/two"), "opener").ok());
  ASSERT_TRUE(completed("related", server_->url("/two")));
  const std::string addAudio =
      "document.body.append(document.createElement('audio')); "
      "document.querySelector('audio').volume = 0.8; true";
  const std::string realVolume =
      "(() => { const a = document.querySelector('audio');"
      " const f = document.body.appendChild(document.createElement('iframe'));"
      " const real = Object.getOwnPropertyDescriptor(f.contentWindow.HTMLMediaElement.prototype,"
      " 'volume').get.call(a); return Math.round(real * 100) / 100; })()";
  evaluate("related", addAudio);
  // Full volume leaves the page's 0.8 as it is. An inherited level of 0.25 would give 0.2 here.
  EXPECT_EQ(evaluate("related", realVolume), "0.8");
  ASSERT_TRUE(host_->SetVolume("related", 0.5, true).ok());
  log_.clear();
  // The reload makes the opener apply its remembered level anew, after the related view has set
  // its own. The opener's 0.25 gives 0.2; the related view's 0.5 would give 0.4.
  ASSERT_TRUE(host_->Reload("opener").ok());
  ASSERT_TRUE(completed("opener", server_->url("/one")));
  evaluate("opener", addAudio);
  EXPECT_EQ(evaluate("opener", realVolume), "0.2") << "the related view's level reached the opener";
}

TEST_F(WebKitHostTest, ClearingSiteDataNeedsAWebsiteAndRemovesOnlyItsData) {
  // Cookies, local storage and a database: what a site keeps, and what it holds afterwards.
  const std::string store = R"(
    localStorage.setItem('kept', 'yes');
    document.cookie = 'k=v; path=/';
    const request = indexedDB.open('kept');
    request.onupgradeneeded = () => request.result.createObjectStore('things').put('yes', 'k');
    await new Promise(resolve => { request.onsuccess = resolve; request.onerror = resolve; });
    request.result?.close();
    return 'stored';)";
  const std::string read = R"(
    const databases = (await indexedDB.databases()).map(database => database.name);
    return [localStorage.getItem('kept'), document.cookie, databases];)";
  // The full answer before clearing: the local value, the cookie and the database's name. It is
  // checked once before ClearData(), so that an empty answer afterwards means removed and not
  // never stored.
  const std::string kept = R"(["yes","k=v",["kept"]])";

  ASSERT_TRUE(host_->AddTab("a", "", false).ok());
  ASSERT_TRUE(completed("a", "about:blank"));
  // A blank page belongs to no site, so there is nothing whose data could be chosen, and the
  // request is refused before any clearing starts.
  EXPECT_EQ(host_->ClearData("a", true).error().message(),
            "open a website before clearing site data");
  ASSERT_TRUE(host_->Navigate("a", server_->url("/one")).ok());
  ASSERT_TRUE(completed("a", server_->url("/one")));
  ASSERT_EQ(settle("a", store), R"("stored")");
  ASSERT_EQ(settle("a", read), kept);
  // The same server under another name is another site.
  const std::string otherSite = server_->url("/one", "localhost");
  ASSERT_TRUE(host_->AddTab("other", otherSite, false).ok());
  ASSERT_TRUE(completed("other", otherSite));
  ASSERT_EQ(settle("other", store), R"("stored")");

  log_.clear();
  ASSERT_TRUE(host_->ClearData("a", true).ok());
  const std::optional<Event> cleared =
      log_.waitFor([](const Event& e) { return e.Type == "data-cleared"; });
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->TabID, "a");
  EXPECT_TRUE(cleared->Error.empty()) << cleared->Error;
  log_.clear();
  // A fresh document reads what is really left in storage, rather than what the old one may still
  // hold. Nothing stored reads as null, an empty string and an empty list.
  ASSERT_TRUE(host_->Reload("a").ok());
  ASSERT_TRUE(completed("a", server_->url("/one")));
  EXPECT_EQ(settle("a", read), R"([null,"",[]])");
  // The other tab was not reloaded or cleared. That its three pieces are all still there shows
  // that the removal was held to one site.
  EXPECT_EQ(settle("other", read), kept);
}

TEST_F(WebKitHostTest, PrivateTabsAndTheirPopupsShareOnlyTheirOwnSession) {
  const std::string one = server_->url("/one");
  openPageOne("regular");
  evaluate("regular", "document.cookie = 'who=regular; path=/'");
  ASSERT_TRUE(host_->AddTab("private", one, true).ok());
  ASSERT_TRUE(completed("private", one));
  // The same server has given the regular tab a cookie just before, so an empty string means that
  // the private tab does not see it.
  EXPECT_EQ(evaluate("private", "document.cookie"), R"("")");
  evaluate("private", "document.cookie = 'who=private; path=/'");

  // A related tab joins the session of the tab it is related to, while a second private tab made
  // with AddTab() starts an empty session of its own. The test shows both with the same address
  // and cookie name.
  ASSERT_TRUE(host_->AddRelatedTab("related", one, "private").ok());
  ASSERT_TRUE(completed("related", one));
  EXPECT_EQ(evaluate("related", "document.cookie"), R"("who=private")");
  ASSERT_TRUE(host_->AddTab("other-private", one, true).ok());
  ASSERT_TRUE(completed("other-private", one));
  EXPECT_EQ(evaluate("other-private", "document.cookie"), R"("")");
  EXPECT_EQ(evaluate("regular", "document.cookie"), R"("who=regular")");
}

TEST_F(WebKitHostTest, PrivatePopupJoinsItsOpenersSessionWhichEndsWithItsLastTab) {
  adoptPopupsAs("popup");
  const std::string two = server_->url("/two");
  // The regular tab has the address that the pop-up will get, so the two cookie checks below
  // differ in nothing but the session.
  ASSERT_TRUE(host_->AddTab("regular", two, false).ok());
  ASSERT_TRUE(completed("regular", two));
  ASSERT_TRUE(host_->AddTab("private", server_->url("/opener"), true).ok());
  ASSERT_TRUE(completed("private", server_->url("/opener")));
  evaluate("private", "document.cookie = 'who=private; path=/'");
  clickOpener("private");
  // The engine's session of the private tab; weak, so that it may go.
  GWeakRef session;
  g_weak_ref_init(
      &session, webkit_web_view_get_context(WEBKIT_WEB_VIEW(visiblePageView(window_->overlay()))));

  ASSERT_TRUE(completed("popup", two));
  ASSERT_TRUE(adopted_);
  EXPECT_TRUE(adopted_->ok()) << adopted_->error().message();
  EXPECT_EQ(evaluate("popup", "document.cookie"), R"("who=private")");
  EXPECT_EQ(evaluate("regular", "document.cookie"), R"("")");

  // The session outlives the tab that made it while a pop-up of it is open.
  ASSERT_TRUE(host_->CloseTab("private").ok());
  // Asks for the session through the pop-up, since the tab that created it is gone. The cookie is
  // still there, so the session is held by its members and not by its first tab.
  ASSERT_TRUE(host_->AddRelatedTab("late", two, "popup").ok());
  ASSERT_TRUE(completed("late", two));
  EXPECT_EQ(evaluate("late", "document.cookie"), R"("who=private")");

  // Closing the last of them throws the session and its cookies away.
  ASSERT_TRUE(host_->CloseTab("popup").ok());
  ASSERT_TRUE(host_->CloseTab("late").ok());
  // The engine may let go of its objects a while after the tabs are closed, so the test waits for
  // it and does not look just once.
  EXPECT_TRUE(runUntil([&] {
    // g_weak_ref_get() gives a new strong reference when the object is still alive. The smart
    // pointer releases it after each look; otherwise the check itself would keep the session
    // alive.
    GObjectPtr<GObject> alive(static_cast<GObject*>(g_weak_ref_get(&session)));
    return alive == nullptr;
  })) << "the private session is still alive";
  g_weak_ref_clear(&session);
  ASSERT_TRUE(host_->AddTab("fresh", two, true).ok());
  ASSERT_TRUE(completed("fresh", two));
  EXPECT_EQ(evaluate("fresh", "document.cookie"), R"("")");
  EXPECT_EQ(evaluate("regular", "document.cookie"), R"("")");
}

TEST_F(WebKitHostTest, PermissionRequestsGetTheAnswersSet) {
  // What a page learns when it asks: a position or the error's code; a stream or the refusal.
  const std::string askForPosition = R"(
    return await new Promise(resolve => navigator.geolocation.getCurrentPosition(
        () => resolve('position'), error => resolve('error ' + error.code), {timeout: 5000}));)";
  // Builds the request for one kind of device. The tracks are stopped at once, so that the camera
  // is not still in use when the microphone is asked for.
  const auto askForStream = [](const std::string& kind) {
    return "try { const stream = await navigator.mediaDevices.getUserMedia({" + kind +
           ": true}); stream.getTracks().forEach(track => track.stop()); return 'stream'; }"
           " catch (error) { return error.name; }";
  };
  struct PermissionCase {
    Permissions set;
    std::string location;
    std::string camera;
    std::string microphone;
  };
  // Mind the two orders: the answers set are for camera, microphone and location, while the
  // expected results stand as location, camera and microphone. In the first row just the camera is
  // allowed, so the position fails with code 1, permission denied, and the microphone is refused.
  const std::vector<PermissionCase> cases{
      {{"allow", "deny", "deny"}, R"("error 1")", R"("stream")", R"("NotAllowedError")"},
      {{"deny", "allow", "allow"}, R"("position")", R"("NotAllowedError")", R"("stream")"},
  };
  for (const PermissionCase& answers : cases) {
    const std::string tab = "camera-" + answers.set.Camera;
    // A tab made before the answers are set asks with the new ones.
    ASSERT_TRUE(host_->AddTab(tab, "", false).ok());
    ASSERT_TRUE(completed(tab, "about:blank"));
    ASSERT_TRUE(host_->Activate(tab).ok());
    standInForDevices(WEBKIT_WEB_VIEW(visiblePageView(window_->overlay())));
    ASSERT_TRUE(host_->Navigate(tab, server_->url("/one")).ok());
    ASSERT_TRUE(completed(tab, server_->url("/one")));
    host_->SetPermissions(answers.set);
    EXPECT_EQ(settle(tab, askForPosition), answers.location) << tab;
    EXPECT_EQ(settle(tab, askForStream("video")), answers.camera) << tab;
    EXPECT_EQ(settle(tab, askForStream("audio")), answers.microphone) << tab;
  }
}

TEST_F(WebKitHostTest, AskedQuestionsWaitForTheUsersAnswer) {
  // What a page learns when it asks; the question waits while the page does.
  const std::string askForPosition = R"(
    return await new Promise(resolve => navigator.geolocation.getCurrentPosition(
        () => resolve('position'), error => resolve('error ' + error.code)));)";
  const auto askForStream = [](const std::string& constraints) {
    return "try { const stream = await navigator.mediaDevices.getUserMedia({" + constraints +
           "}); stream.getTracks().forEach(track => track.stop()); return 'stream'; }"
           " catch (error) { return error.name; }";
  };
  const std::string askToNotify = "return await Notification.requestPermission();";
  struct QuestionCase {
    std::string body;
    std::string kind;
    bool allow;
    std::string learnt;
  };
  // Each row names the question the host should report, the user's answer and what the page then
  // learns. One request for both devices is a single question of its own kind, not two in a row.
  const std::vector<QuestionCase> cases{
      {askForStream("video: true"), "camera", true, R"("stream")"},
      {askForStream("audio: true"), "microphone", false, R"("NotAllowedError")"},
      {askForStream("video: true, audio: true"), "camera-microphone", true, R"("stream")"},
      {askForPosition, "location", true, R"("position")"},
      {askToNotify, "notifications", false, R"("denied")"},
  };
  host_->SetPermissions({"ask", "ask", "ask"});
  ASSERT_TRUE(host_->AddTab("a", "", false).ok());
  ASSERT_TRUE(completed("a", "about:blank"));
  standInForDevices(WEBKIT_WEB_VIEW(visiblePageView(window_->overlay())));
  const std::string one = server_->url("/one");
  ASSERT_TRUE(host_->Navigate("a", one).ok());
  ASSERT_TRUE(completed("a", one));
  // Makes the condition for a "permission" event with this text. An empty text says that the tab
  // has no open question any more.
  const auto asks = [](const std::string& kind) {
    return [kind](const Event& e) { return e.Type == "permission" && e.Text == kind; };
  };
  for (const QuestionCase& question : cases) {
    SCOPED_TRACE(question.kind);
    log_.clear();
    // Starts the request without waiting for it, since it cannot settle before AnswerPermission()
    // is called below. The old result is deleted first, so that the presence of __settled shows
    // whether this question has been answered.
    evaluate("a", "delete window.__settled; (async () => {" + question.body +
                      "})().then(value => { window.__settled = value; })");
    const std::optional<Event> asked = log_.waitFor(asks(question.kind));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->URL, one);
    EXPECT_EQ(evaluate("a", "'__settled' in window"), "false") << "answered without the user";
    ASSERT_TRUE(host_->AnswerPermission("a", question.allow).ok());
    EXPECT_TRUE(log_.waitFor(asks("")));  // the tab asks nothing more
    waitForAnswer("a", "'__settled' in window", "true");
    EXPECT_EQ(evaluate("a", "window.__settled"), question.learnt);
  }

  // A page that goes away takes its question with it: the page learns "no", the user is not
  // asked any more and a late answer is refused. (A document asks once per device it was
  // granted, so each question here comes from a fresh page.)
  const std::string two = server_->url("/two");
  ASSERT_TRUE(host_->Navigate("a", two).ok());
  ASSERT_TRUE(completed("a", two));
  log_.clear();
  // The page is about to go away and nobody reads the outcome; the empty catch keeps the refusal
  // from becoming an unhandled error in the page.
  evaluate("a", "navigator.mediaDevices.getUserMedia({video: true}).catch(() => {})");
  ASSERT_TRUE(log_.waitFor(asks("camera")));
  ASSERT_TRUE(host_->Navigate("a", one).ok());
  EXPECT_TRUE(log_.waitFor(asks("")));
  ASSERT_TRUE(completed("a", one));
  EXPECT_EQ(host_->AnswerPermission("a", true).error().message(),
            "This website no longer asks for permission");
  // A tab that closes with a question open refuses it as its view goes.
  log_.clear();
  evaluate("a", "navigator.mediaDevices.getUserMedia({audio: true}).catch(() => {})");
  ASSERT_TRUE(log_.waitFor(asks("microphone")));
  ASSERT_TRUE(host_->CloseTab("a").ok());
  // The message differs from the one above because here the tab itself is gone; there the tab was
  // still open and just its question had ended.
  EXPECT_EQ(host_->AnswerPermission("a", true).error().message(), "tab is not ready");
}

TEST_F(WebKitHostTest, StoppedPageProcessShowsAnError) {
  openPageOne();
  log_.clear();
  // Ends the process that renders the page while the view and the tab stay, so the host has to
  // notice and report it on its own.
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(visiblePageView(window_->overlay())));
  const std::optional<Event> stopped =
      log_.waitFor([](const Event& e) { return !e.Error.empty(); });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->Error, "The page process stopped. Reload this tab to try again.");
  EXPECT_FALSE(stopped->Loading);
  log_.clear();
  // The tab has to be usable again without being made anew, and the error must not stick to the
  // load that follows.
  ASSERT_TRUE(host_->Reload("a").ok());
  const std::optional<Event> reloaded =
      log_.waitFor([](const Event& e) { return e.Type == "navigation-completed"; });
  ASSERT_TRUE(reloaded);
  EXPECT_TRUE(reloaded->Error.empty());
}

TEST_F(WebKitHostTest, DownloadsAreSavedInTheFolderWithoutOverwriting) {
  const std::filesystem::path folder = dataDir_ / "Downloads";
  EXPECT_EQ(host_->SetDownloadDirectory("relative").error().message(),
            "download directory must be absolute");
  ASSERT_TRUE(host_->SetDownloadDirectory(folder.string()).ok());
  // An identifier that was never given out is refused, unlike a cancel of a finished download,
  // which succeeds and changes nothing.
  EXPECT_EQ(host_->CancelDownload("download-1").error().message(), "download does not exist");
  openPageOne();

  const auto download = [&](const std::string& expectedName) {
    log_.clear();
    EXPECT_TRUE(host_->Navigate("a", server_->url("/files/report.txt")).ok());
    // Waits for any state other than "downloading". A failed download then shows its state in the
    // check below instead of running into the time limit.
    const std::optional<Event> done = log_.waitFor(
        [](const Event& e) { return e.Type == "download" && e.State != "downloading"; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->State, "completed");
    EXPECT_EQ(done->TabID, "a");
    EXPECT_EQ(done->URL, server_->url("/files/report.txt"));
    EXPECT_EQ(done->Path, (folder / expectedName).string());
    EXPECT_EQ(done->Filename, expectedName);
    EXPECT_EQ(done->Received, 22);  // "contents of report.txt"
    EXPECT_EQ(done->DownloadID.rfind("download-", 0), 0u);
    // The log is searched from its beginning, so this finds the download's first report even
    // though the download has already ended.
    const std::optional<Event> first =
        log_.waitFor([](const Event& e) { return e.Type == "download"; });
    EXPECT_EQ(first->State, "downloading");
    // The page stays; a download is no failed navigation.
    for (const Event& event : log_.events()) {
      EXPECT_TRUE(event.Error.empty()) << event.Type << ": " << event.Error;
    }
  };
  download("report.txt");
  // The same address again: the name is taken by now, so a number goes in before the extension and
  // the first file stays.
  download("report (1).txt");
  EXPECT_TRUE(std::filesystem::exists(folder / "report.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "report (1).txt"));
}

TEST_F(WebKitHostTest, DownloadReportsGrowingProgressUntilItCompletes) {
  constexpr auto kSize = static_cast<std::int64_t>(LocalServer::kLargeFileBytes);
  const std::filesystem::path folder = dataDir_ / "Downloads";
  ASSERT_TRUE(host_->SetDownloadDirectory(folder.string()).ok());
  // Takes the name before the download wants it, with contents that are checked again at the end.
  // Nothing in the test creates the folder, so this write relies on SetDownloadDirectory() having
  // made it.
  writeFile(folder / "report.pdf", "the user's own report");
  openPageOne();
  log_.clear();
  ASSERT_TRUE(host_->Navigate("a", server_->url("/large/report.pdf")).ok());
  const std::optional<Event> done =
      log_.waitFor([](const Event& e) { return isDownload(e) && e.State != "downloading"; }, 60s);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->State, "completed");
  EXPECT_EQ(done->Path, (folder / "report (1).pdf").string());
  EXPECT_EQ(done->Filename, "report (1).pdf");
  EXPECT_EQ(done->Received, kSize);
  EXPECT_EQ(done->Total, kSize);

  // Goes through all reports of the download in order. The received count may stay or grow, and at
  // least one report has to lie strictly between nothing and the full size, or the user would see
  // no progress.
  std::int64_t received = 0;
  bool sawPartialProgress = false;
  for (const Event& event : log_.events()) {
    if (!isDownload(event)) {
      continue;
    }
    EXPECT_EQ(event.DownloadID, done->DownloadID);
    EXPECT_GE(event.Received, received) << "progress never goes back";
    received = event.Received;
    if (event.State == "downloading" && event.Received > 0) {
      EXPECT_EQ(event.Total, kSize);
      sawPartialProgress = sawPartialProgress || event.Received < kSize;
    }
  }
  EXPECT_TRUE(sawPartialProgress) << "no progress was reported before the end";

  // A cancel that comes too late changes nothing.
  log_.clear();
  ASSERT_TRUE(host_->CancelDownload(done->DownloadID).ok());
  // The state is reported again within the call, with no main loop in between, so a front end that
  // asked for the cancel learns at once that the download is complete.
  ASSERT_FALSE(log_.events().empty());
  EXPECT_EQ(log_.events().back().State, "completed");
  runFor(300ms);
  EXPECT_EQ(log_.events().back().State, "completed");
  EXPECT_EQ(readFile(folder / "report (1).pdf").size(), LocalServer::kLargeFileBytes);
  EXPECT_EQ(readFile(folder / "report.pdf"), "the user's own report");
}

TEST_F(WebKitHostTest, CancelledDownloadStopsAndLeavesNoFile) {
  const std::filesystem::path folder = dataDir_ / "Downloads";
  ASSERT_TRUE(host_->SetDownloadDirectory(folder.string()).ok());
  openPageOne();
  log_.clear();
  ASSERT_TRUE(host_->Navigate("a", server_->url("/stalled/report.pdf")).ok());
  // Waits until some bytes have arrived, so that the cancel meets a download that is really under
  // way and has a file on the disk.
  const std::optional<Event> running =
      log_.waitFor([](const Event& e) { return isDownload(e) && e.Received > 0; });
  ASSERT_TRUE(running);
  ASSERT_EQ(running->State, "downloading");
  ASSERT_FALSE(namesIn(folder).empty()) << "the engine writes the file while it downloads";

  log_.clear();
  // The log was cleared just before, so its first entry has to be the cancellation, sent from
  // within this call.
  ASSERT_TRUE(host_->CancelDownload(running->DownloadID).ok());
  ASSERT_FALSE(log_.events().empty()) << "the cancellation is reported at once";
  EXPECT_EQ(log_.events().front().Type, "download");
  EXPECT_EQ(log_.events().front().DownloadID, running->DownloadID);
  EXPECT_EQ(log_.events().front().State, "cancelled");
  // A second click on the cancel button, before and after the engine has stopped.
  EXPECT_TRUE(host_->CancelDownload(running->DownloadID).ok());
  // Whatever the engine reports afterwards, the download stays cancelled and leaves nothing.
  EXPECT_TRUE(runUntil([&] { return namesIn(folder).empty(); }, 10s))
      << "left behind: " << ::testing::PrintToString(namesIn(folder));
  runFor(500ms);
  EXPECT_TRUE(host_->CancelDownload(running->DownloadID).ok());
  // Covers everything sent since the first cancel. A late progress report or a failure from the
  // engine would carry another state and be caught here.
  for (const Event& event : log_.events()) {
    EXPECT_EQ(event.State, "cancelled") << event.Type;
  }
}

TEST_F(WebKitHostTest, PageIconArrivesAsAPngDataAddress) {
  ASSERT_TRUE(host_->AddTab("a", server_->url("/with-icon"), false).ok());
  // The icon comes from a request of its own and may arrive after the page has loaded, so the test
  // waits for whichever event first carries one.
  const std::optional<Event> icon = log_.waitFor([](const Event& e) { return !e.Favicon.empty(); });
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Type, "state") << "the tab's report carries its new icon";
  EXPECT_EQ(icon->TabID, "a");
  EXPECT_EQ(icon->Favicon.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << icon->Favicon;
}

// A private tab has a session apart from the regular one, so its icons have to be turned on and
// delivered there as well.
TEST_F(WebKitHostTest, PrivateTabsShowPageIconsToo) {
  ASSERT_TRUE(host_->AddTab("private", server_->url("/with-icon"), true).ok());
  const std::optional<Event> icon =
      log_.waitFor([](const Event& e) { return e.TabID == "private" && !e.Favicon.empty(); });
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Favicon.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << icon->Favicon;
}

TEST_F(WebKitHostTest, NewRunsOnlyOnTheThreadOfTheMainLoop) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));  // as the running main loop holds it
  std::optional<Result<std::unique_ptr<Host>>> made;
  // join() blocks the thread of the main loop, so New() has to refuse on the spot. If it handed
  // the work to that thread and waited, the test would never end. The join also makes it correct
  // to read the result here.
  std::thread worker([&] { made.emplace(module_.New(window_->window(), dataDir_, nullptr)); });
  worker.join();
  g_main_context_release(nullptr);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->error().message(), "browser.New must run on the parent window's UI thread");
}

TEST_F(WebKitHostTest, WindowDestroyedFirstClosesTheHost) {
  openPageOne();
  // The window goes before the host, against the usual order. The host object is still there and
  // has to answer: a reload is refused, and SetBounds() and Close() do nothing harmful. TearDown()
  // then closes it once more.
  window_.reset();
  EXPECT_EQ(host_->Reload("a").error().message(), "browser is closed");
  host_->SetBounds(kContent);
  host_->Close();
}

TEST_F(WebKitHostTest, MovedTabReportsToItsNewWindow) {
  openPageOne();
  ShellWindow otherWindow(800, 600);
  EventLog otherLog;
  // Declared after its window and its log, so that it is destroyed before both. It comes from the
  // same module and data folder as the first host.
  std::unique_ptr<Host> other = newHost(otherWindow, otherLog);
  other->SetBounds(kContent);
  EXPECT_EQ(host_->MoveTabTo("a", nullptr).error().message(), "destination window is closed");
  // Moving a tab to the window it is already in succeeds; the next step shows that the tab is
  // still there to be moved.
  EXPECT_TRUE(host_->MoveTabTo("a", host_.get()).ok());

  ASSERT_TRUE(host_->MoveTabTo("a", other.get()).ok());
  EXPECT_EQ(host_->Reload("a").error().message(), "tab is not ready");
  // Cleared after the move, so that a completed load in the first log could only come from the
  // reload. The reload has to appear in the new window's log alone, and the page has to be visible
  // there.
  log_.clear();
  ASSERT_TRUE(other->Reload("a").ok());
  EXPECT_TRUE(otherLog.waitFor([](const Event& e) { return e.Type == "navigation-completed"; }));
  EXPECT_TRUE(otherWindow.waitForColour(400, 300, kPageOneColour));
  EXPECT_EQ(log_.count("navigation-completed"), 0);
  other->Close();
}

TEST_F(WebKitHostTest, ClosedHostRefusesTabsAndSendsNothing) {
  openPageOne();
  host_->Close();
  // A second Close() has to be harmless, since TearDown() calls it again on every host that still
  // exists.
  host_->Close();
  log_.clear();
  EXPECT_EQ(host_->Navigate("a", server_->url("/two")).error().message(), "browser is closed");
  EXPECT_EQ(host_->AddTab("b", "", false).error().message(), "browser is closed");
  // Calls that take something away succeed on a closed host, because what they ask for is already
  // so. Calls that need a living browser, such as adding a tab or navigating, are refused above.
  EXPECT_TRUE(host_->CloseTab("a").ok());
  EXPECT_TRUE(host_->SetChromeRegions({}).ok());
  host_->SetBounds({0, 0, 10, 10});
  runFor(200ms);
  EXPECT_TRUE(log_.events().empty());
  EXPECT_TRUE(window_->waitForColour(400, 300, kFrontEndColour));
}

TEST_F(WebKitHostTest, TabIdentifiersAreChecked) {
  EXPECT_EQ(host_->AddTab("", "", false).error().message(), "empty tab ID");
  ASSERT_TRUE(host_->AddTab("a", "", false).ok());
  // An empty address opens the blank page, which reports its completion like any other load.
  EXPECT_TRUE(completed("a", "about:blank"));
  // The address differs from the first tab's, so it is the identifier alone that counts. The
  // refusal leaves the existing tab in place, as the zoom calls on it show.
  EXPECT_EQ(host_->AddTab("a", server_->url("/two"), false).error().message(),
            "tab already exists");
  EXPECT_TRUE(host_->CloseTab("unknown").ok());
  EXPECT_EQ(host_->SetZoom("a", 5.01).error().message(), "zoom must be between 25% and 500%");
  EXPECT_TRUE(host_->SetZoom("a", 0.25).ok());
}

}  // namespace
}  // namespace pembrel::browser::gtk
