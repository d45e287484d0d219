// The GTK shell with real WebKitGTK views: the front end's channel, its URI scheme and the
// window's operations, with a small test page that speaks the front end's wire format.

#include <unistd.h>

#include <atomic>
#include <thread>

#include "gui_fixture.h"
#include "shell/gtk/desktop_application.h"
#include "shell/gtk/desktop_window.h"

namespace pembrel::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing::evaluate;
using testing::RecordingService;
using testing::spinFor;
using testing::spinUntil;
using testing::waitForPage;

// Records what the page receives and offers `post` to send a message.
constexpr const char* kTestPage = R"(<!doctype html>
<html><head><title>shell test</title></head><body>
<script>
window.received = [];
window.__pembrelHost = {
  receive(message) { window.received.push(typeof message === "string" ? JSON.parse(message) : message); }
};
window.post = (message) => window.webkit.messageHandlers.pembrel.postMessage(JSON.stringify(message));
</script>
</body></html>)";

// Its only subframe posts a call of its own, as a foreign page in a frame would.
constexpr const char* kFramingPage = R"(<!doctype html>
<html><body>
<iframe src="data:text/html,<script>window.webkit.messageHandlers.pembrel.postMessage(JSON.stringify({type:'call',id:99,method:'Framed',args:[]}))</script>"></iframe>
<script>window.post = (m) => window.webkit.messageHandlers.pembrel.postMessage(JSON.stringify(m));</script>
</body></html>)";

// Leaves the status at its default, which the fetch test below sees as 200.
std::optional<AssetResponse> html(const char* body) {
  AssetResponse response;
  response.contentType = "text/html";
  response.body = body;
  return response;
}

// Gives each test its own recording service and application. The tests hold windows only by
// reference, as createWindow hands them out. service_ is declared before application_, so it is
// built first and destroyed last.
class ShellWindowTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skip raised inside GuiTest::SetUp returns only from that function. Without this check the
    // application would still be built in a run that was meant to be skipped.
    if (IsSkipped()) {
      return;
    }
    // SetUp runs on the thread that later drives the GTK loop, so its id is what the service
    // compares against to fill in onMainThread. The service must exist before testOptions() copies
    // the pointer into the options.
    service_ = std::make_shared<RecordingService>(std::this_thread::get_id());
    application_ = std::make_unique<DesktopApplication>(testOptions(), std::vector<std::string>{});
  }

  ApplicationOptions testOptions() {
    ApplicationOptions options;
    options.name = "Pembrel test";
    options.service = service_;
    // "/" and "/index.html" give the same page. An empty optional means there is no such file,
    // which the page sees as a 404.
    options.files = [](const AssetRequest& request) -> std::optional<AssetResponse> {
      if (request.path == "/" || request.path == "/index.html") {
        return html(kTestPage);
      }
      if (request.path == "/framing.html") {
        return html(kFramingPage);
      }
      return std::nullopt;
    };
    options.handler = [](const AssetRequest& request) -> std::optional<AssetResponse> {
      // rfind with position 0 can only match at the start, so this is a prefix test. The path
      // still carries its query here. An empty answer passes the request on to the files.
      if (request.path.rfind("/favicon?", 0) != 0) {
        return std::nullopt;
      }
      // "/favicon?" is nine characters long, so only the query is left: "/favicon?url=x" gives
      // "icon for url=x".
      return AssetResponse{200, "image/png", "icon for " + request.path.substr(9)};
    };
    options.onShutdown = [this] { ++shutdowns_; };
    return options;
  }

  // Returns once the page has loaded, so scripts can run in it straight away. The load is checked
  // with EXPECT because ASSERT needs a function that returns void.
  DesktopWindow& open(WindowOptions options = {}) {
    // A width of 0 counts as no size at all, so both dimensions are replaced, even if a height was
    // given.
    if (options.width == 0) {
      options.width = 640;
      options.height = 480;
    }
    auto& window = dynamic_cast<DesktopWindow&>(application_->createWindow(options));
    EXPECT_TRUE(waitForPage(window.frontEndView()));
    return window;
  }

  // Reads the whole array each time and does not empty it, so counts add up over a test. A reload
  // starts a new array.
  Json received(DesktopWindow& window) {
    return evaluate(window.frontEndView(), "return window.received;");
  }

  // Waits until the page has received `count` messages and answers them.
  Json waitForReceived(DesktopWindow& window, std::size_t count) {
    // If the wait times out, this returns whatever was read last, which may be too few messages.
    // It may also return more than `count`. Callers that index into the answer check its size
    // first.
    Json got;
    spinUntil([&] {
      got = received(window);
      return got.size() >= count;
    });
    return got;
  }

  // The message is pasted into the script as JavaScript source, so an object literal with unquoted
  // keys will do. The page's own post() turns it into JSON text.
  void post(DesktopWindow& window, const std::string& message) {
    evaluate(window.frontEndView(), "window.post(" + message + ");");
  }

  std::shared_ptr<RecordingService> service_;
  std::unique_ptr<DesktopApplication> application_;
  int shutdowns_ = 0;
};

TEST_F(ShellWindowTest, ABoundCallRoundTripsThroughTheMessageHandler) {
  DesktopWindow& window = open();
  // "ready" raises this event but gets no answer, so the three messages posted below bring back
  // only two.
  int readies = 0;
  window.on(WindowEvent::Ready, [&] { ++readies; });

  post(window, R"({type: "ready"})");
  post(window, R"({type: "call", id: 1, method: "Echo", args: [1, "a"]})");
  post(window, R"({type: "call", id: 2, method: "Fail", args: []})");
  const Json got = waitForReceived(window, 2);
  EXPECT_EQ(readies, 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Json::parse(R"({"type":"result","id":1,"result":[1,"a"]})"));
  EXPECT_EQ(got[1], Json::parse(R"({"type":"error","id":2,"error":"Nope, that failed."})"));

  // The record is read after both answers have arrived, so the Echo call is certain to be in it.
  const std::vector<RecordingService::Call> calls = service_->callsOf("Echo");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].windowID, window.id());
  EXPECT_FALSE(calls[0].onMainThread) << "a bound method must not block the main thread";
}

TEST_F(ShellWindowTest, EachWindowsCallsNameThatWindow) {
  DesktopWindow& first = open();
  WindowOptions second;
  second.name = first.id();  // the same name: the shell keeps identifiers unique
  DesktopWindow& other = open(second);
  EXPECT_NE(first.id(), other.id());
  // Both windows share one service, so only windowID tells their calls apart. The first page must
  // stay empty, which shows that the answer went back to the window that asked.
  post(other, R"({type: "call", id: 1, method: "Echo", args: []})");
  waitForReceived(other, 1);
  ASSERT_EQ(service_->callsOf("Echo").size(), 1u);
  EXPECT_EQ(service_->callsOf("Echo")[0].windowID, other.id());
  EXPECT_EQ(received(first).size(), 0u);
}

TEST_F(ShellWindowTest, EventsReachThePageOnlyOnceItListens) {
  DesktopWindow& window = open();
  // Had this event been queued instead of dropped, it would arrive after "ready" and make two
  // messages, with "browser:ctrl" in front.
  window.emit("browser:ctrl", true);  // before "ready": dropped
  post(window, R"({type: "ready"})");
  window.emit("browser:state", Json::parse(R"({"tabs":[],"note":"caf\u00e9"})"));
  const Json got = waitForReceived(window, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(
      got[0],
      Json::parse(R"({"type":"event","name":"browser:state","data":{"tabs":[],"note":"café"}})"));

  // A reload forgets that the page listened.
  webkit_web_view_reload(window.frontEndView());
  ASSERT_TRUE(waitForPage(window.frontEndView()));
  window.emit("browser:ctrl", false);
  // Nothing signals that an event was dropped, so the loop runs for a fixed time to let a wrong
  // delivery show up. The reloaded page began with an empty array, so a size of 0 means that
  // nothing came.
  spinFor(100ms);
  EXPECT_EQ(received(window).size(), 0u);
}

TEST_F(ShellWindowTest, CallsReachTheServiceInTheOrderSent) {
  DesktopWindow& window = open();
  // One script posts all the calls, so they are sent back to back without waiting for answers.
  // Call id 30 carries the argument 29, and the service must have it at index 29.
  evaluate(window.frontEndView(), R"(
    for (let i = 0; i < 30; i++) window.post({type: "call", id: i + 1, method: "Echo", args: [i]});)");
  // Thirty answers mean that the service has handled thirty calls, so the record can be compared
  // in full.
  waitForReceived(window, 30);
  const std::vector<RecordingService::Call> calls = service_->callsOf("Echo");
  ASSERT_EQ(calls.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(calls[static_cast<std::size_t>(i)].arguments, Json::array({i}));
  }
}

TEST_F(ShellWindowTest, MalformedMessagesAreIgnored) {
  DesktopWindow& window = open();
  // The first three go wrong in different ways: an object instead of text, text that is not JSON,
  // and an id that is a string. They use the handler directly because window.post would turn the
  // object into valid text. The good call comes last, so its answer shows that the channel still
  // works after the bad ones.
  evaluate(window.frontEndView(), R"(
    const handler = window.webkit.messageHandlers.pembrel;
    handler.postMessage({type: "call", id: 1, method: "Echo", args: []});
    handler.postMessage("not json");
    handler.postMessage(JSON.stringify({type: "call", id: "2", method: "Echo", args: []}));
    window.post({type: "call", id: 3, method: "Echo", args: ["valid"]});)");
  const Json got = waitForReceived(window, 1);
  // Allows time for a late answer to one of the bad messages before the counts are taken.
  spinFor(100ms);
  ASSERT_EQ(service_->callsOf("Echo").size(), 1u);
  EXPECT_EQ(received(window).size(), 1u);
  EXPECT_EQ(got[0]["id"], 3);
}

TEST_F(ShellWindowTest, FramesInTheFrontEndNeverReachTheChannel) {
  WindowOptions options;
  options.url = "/framing.html";
  DesktopWindow& window = open(options);
  // The page's own call goes through; the frame's never does.
  evaluate(window.frontEndView(),
           R"(window.post({type: "call", id: 1, method: "Echo", args: []});)");
  // This page has no receive function, so the test looks at the service's record and not at
  // answers. The frame uses the method name "Framed", so its call could not be mistaken for the
  // page's Echo.
  ASSERT_TRUE(spinUntil([&] { return service_->callsOf("Echo").size() == 1; }));
  spinFor(500ms);
  EXPECT_TRUE(service_->callsOf("Framed").empty());
}

TEST_F(ShellWindowTest, TheFrontEndViewShowsOnlyTheFrontEnd) {
  DesktopWindow& window = open();
  evaluate(window.frontEndView(), R"(location.href = "http://127.0.0.1:9/elsewhere";)");
  evaluate(window.frontEndView(), R"(window.open("http://127.0.0.1:9/popup");)");
  // Neither the navigation nor the popup reports a refusal to the test, so it gives them time to
  // take effect and then checks that the address is unchanged.
  spinFor(300ms);
  EXPECT_STREQ(webkit_web_view_get_uri(window.frontEndView()), "pembrel://app/");

  window.setUrl("/index.html?window=update");
  ASSERT_TRUE(waitForPage(window.frontEndView()));
  EXPECT_STREQ(webkit_web_view_get_uri(window.frontEndView()),
               "pembrel://app/index.html?window=update");
}

// The browser's first window is made before its front end may load (its first page goes first).
TEST_F(ShellWindowTest, AWindowMadeWithoutAnAddressLoadsItsFrontEndWhenAsked) {
  // open() is not used here because it waits for a page, and none loads until setUrl is called.
  // The size it would fill in is therefore given by hand.
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  // Must be cleared explicitly: options left as they are load "/", as the other tests rely on.
  options.url.clear();
  auto& window = dynamic_cast<DesktopWindow&>(application_->createWindow(options));
  EXPECT_EQ(webkit_web_view_get_uri(window.frontEndView()), nullptr);

  window.setUrl("/");
  ASSERT_TRUE(waitForPage(window.frontEndView()));
  EXPECT_STREQ(webkit_web_view_get_uri(window.frontEndView()), "pembrel://app/");
}

TEST_F(ShellWindowTest, TheHandlerInFrontAnswersBeforeTheFiles) {
  DesktopWindow& window = open();
  // Sends four requests one after another and returns their answers in the same order. The body is
  // read only for a successful status, so the 404 and the 405 bring back an empty string.
  const Json answers = evaluate(window.frontEndView(), R"(
    const ask = async (path, init) => {
      const response = await fetch(path, init);
      return {status: response.status, type: response.headers.get("content-type"),
              body: response.ok ? await response.text() : "",
              policy: response.headers.get("content-security-policy")};
    };
    return [await ask("/favicon?url=https%3A%2F%2Fa.test%2F"), await ask("/index.html"),
            await ask("/missing.js"), await ask("/index.html", {method: "POST"})];)");
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["status"], 200);
  EXPECT_EQ(answers[0]["type"], "image/png");
  // The handler sees the query as the page wrote it, with its percent escapes still in place.
  EXPECT_EQ(answers[0]["body"], "icon for url=https%3A%2F%2Fa.test%2F");
  EXPECT_EQ(answers[1]["status"], 200);
  EXPECT_EQ(answers[1]["type"], "text/html");
  EXPECT_NE(answers[1]["policy"].get<std::string>().find("frame-src 'none'"), std::string::npos);
  // Both the handler and the files returned nothing for this path.
  EXPECT_EQ(answers[2]["status"], 404);
  EXPECT_EQ(answers[3]["status"], 405);
}

TEST_F(ShellWindowTest, ThePageOperatesOnItsOwnWindow) {
  DesktopWindow& window = open();
  bool closingHookRan = false;
  window.setClosingHook([&] { closingHookRan = true; });

  // Covers four outcomes: an operation that works, one with a width of 0, one with an unknown
  // name, and one that is valid but has nothing to do. The last is answered with a result of false
  // and not with an error.
  post(window, R"({type: "window", id: 1, op: "setSize", args: [700, 500]})");
  post(window, R"({type: "window", id: 2, op: "setSize", args: [0, 500]})");
  post(window, R"({type: "window", id: 3, op: "jump", args: []})");
  post(window, R"({type: "window", id: 4, op: "startDrag", args: []})");
  const Json got = waitForReceived(window, 4);
  EXPECT_EQ(got[0], Json::parse(R"({"type":"result","id":1,"result":null})"));
  EXPECT_EQ(got[1]["type"], "error");
  EXPECT_EQ(got[2]["type"], "error");
  EXPECT_EQ(got[3], Json::parse(R"({"type":"result","id":4,"result":false})"))
      << "no button is down, so there is nothing to drag";
  // The answer to setSize can arrive before the window has its new size, so the size is waited for
  // separately.
  EXPECT_TRUE(spinUntil([&] { return window.size() == Size{700, 500}; }));

  // The window may close before the script that asked for it has answered.
  testing::start(window.frontEndView(),
                 R"(window.post({type: "window", id: 5, op: "close", args: []});)");
  // The closing hook, the shutdown count and the inert calls below all depend on the close having
  // finished, so the test stops here if it has not.
  ASSERT_TRUE(spinUntil([&] { return window.closed(); }));
  EXPECT_TRUE(closingHookRan);
  // The last window closed: the application quits and runs its shutdown hook once.
  EXPECT_TRUE(spinUntil([&] { return shutdowns_ == 1; }));
  // A closed window ignores whatever still reaches it.
  window.emit("browser:ctrl", true);
  window.show();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.nativeHandle(), nullptr);
}

TEST_F(ShellWindowTest, WindowsFollowTheirOptions) {
  WindowOptions options;
  options.name = "Pembrel";
  options.title = "Pembrel";
  options.width = 816;
  options.height = 616;
  options.minWidth = 600;
  options.minHeight = 400;
  options.frameless = true;
  options.hidden = true;
  // The page loads although the window is hidden, so open() can wait for it as usual.
  DesktopWindow& window = open(options);
  auto* native = static_cast<GtkWindow*>(window.nativeHandle());
  EXPECT_FALSE(gtk_window_get_decorated(native));
  EXPECT_STREQ(gtk_window_get_title(native), "Pembrel");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.id(), "Pembrel");
  // The window's only child is the overlay, and the overlay's main child is the front-end view.
  // The overlay is found through the data key that the shell sets on the window.
  auto* overlay = GTK_WIDGET(g_object_get_data(G_OBJECT(native), "pembrel-overlay"));
  ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(native)), overlay);
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(overlay)), GTK_WIDGET(window.frontEndView()));

  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(spinUntil([&] { return window.size() == Size{816, 616}; }));
  // The minimum size holds against a smaller request.
  window.setSize(300, 200);
  // A refused resize gives no signal to wait for, so the loop runs for a fixed time. The request
  // was 300 by 200, and the result must still be at least 600 by 400.
  spinFor(200ms);
  EXPECT_GE(window.size().width, 600);
  EXPECT_GE(window.size().height, 400);
}

TEST_F(ShellWindowTest, DialogsCalledFromAWorkerRunOnTheMainThread) {
  DesktopWindow& window = open();
  // The worker writes `chosen` before it sets this flag, and the main thread reads `chosen` only
  // after seeing the flag and joining, so the plain string needs no lock.
  std::atomic<bool> answered = false;
  std::string chosen = "unset";
  // chooseFolder blocks the worker until the dialog is answered. The main thread must keep its
  // loop running meanwhile, because joining first would leave nobody to show or cancel the dialog.
  std::thread worker([&] {
    Result<std::string> folder = window.chooseFolder("Choose a folder");
    chosen = folder ? folder.value() : "error";
    answered = true;
  });
  // The chooser appears as a dialog window of this process and runs a loop of its own until
  // answered; a timer (which that loop runs too) cancels it as the user would.
  struct Seen {
    std::string title;
    bool cancelled = false;
  } seen;
  // Looks for the chooser every 20 ms, since the moment it appears is not known. The cancelled
  // flag makes sure that it is answered only once.
  const guint finder = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* found = static_cast<Seen*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && !found->cancelled) {
            found->title = gtk_window_get_title(GTK_WINDOW(item->data));
            found->cancelled = true;
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
          }
        }
        // Frees the list only; the windows in it are not owned by the caller.
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  ASSERT_TRUE(spinUntil([&] { return answered.load(); }));
  // The callback keeps returning G_SOURCE_CONTINUE and points at `seen` on this stack, so the
  // timer must be removed before the function ends.
  g_source_remove(finder);
  worker.join();
  EXPECT_TRUE(seen.cancelled);
  EXPECT_EQ(seen.title, "Choose a folder");
  // A cancelled dialog is a success with an empty path. "error" would mean a failed Result, and
  // "unset" that no answer was stored.
  EXPECT_EQ(chosen, "");
}

// The engine keeps one cache model for the whole process, so the shell must not choose one for
// its front end: the pages would lose their memory and back-forward caches.
TEST_F(ShellWindowTest, LeavesThePagesCachesOn) {
  DesktopWindow& window = open();
  // The model is read from the view's own context. WEB_BROWSER is WebKitGTK's default, so any
  // other value would show that the shell had set one.
  EXPECT_EQ(webkit_web_context_get_cache_model(webkit_web_view_get_context(window.frontEndView())),
            WEBKIT_CACHE_MODEL_WEB_BROWSER);
}

// Given the pages' data store, every front-end view uses it, so that the engine runs one network
// process for both; it is asked for once.
TEST_F(ShellWindowTest, FrontEndViewsUseTheDataStoreTheyAreGiven) {
  GObjectPtr<WebKitWebsiteDataManager> pages = adopt(webkit_website_data_manager_new_ephemeral());
  int asked = 0;
  // Replaces the application made in SetUp. The new one is fully built before the assignment
  // destroys the old one.
  application_ = std::make_unique<DesktopApplication>(
      testOptions(), std::vector<std::string>{}, std::nullopt, [&] {
        ++asked;
        // Takes one more reference for the returned pointer, so that `pages` keeps its own and can
        // be compared below.
        return GObjectPtr<WebKitWebsiteDataManager>(
            WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(pages.get())));
      });
  for (const char* name : {"first", "second"}) {
    WindowOptions options;
    options.name = name;
    DesktopWindow& window = open(options);
    EXPECT_EQ(webkit_web_view_get_website_data_manager(window.frontEndView()), pages.get());
  }
  // Two windows were opened, so a count of 1 shows that the store is kept after the first request.
  EXPECT_EQ(asked, 1);
}

TEST_F(ShellWindowTest, SecondLaunchHandsItsArgumentsToTheRunningApplication) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/pembrel-shell-test-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  std::vector<std::string> received;
  std::string receivedFolder;
  std::thread later;
  Status laterRan;

  ApplicationOptions options;
  options.instanceID = "com.quorrel.Pembrel.test";
  // Declared before the callbacks because they capture it by reference. It is still null at that
  // point and is set before run() can call them.
  std::unique_ptr<DesktopApplication> running;
  options.onStartup = [&] {
    // A later launch, as a second process would make it.
    later = std::thread([&] {
      ApplicationOptions second;
      second.instanceID = "com.quorrel.Pembrel.test";
      DesktopApplication launch(std::move(second), {"https://example.test/", "--flag"}, folder);
      // Both use the same identifier and folder, so the later one is not primary. It can still be
      // asked for a window but gets one with no native handle.
      EXPECT_FALSE(launch.primary());
      Window& inert = launch.createWindow({});
      EXPECT_EQ(inert.nativeHandle(), nullptr);
      laterRan = launch.run();
    });
  };
  options.onSecondLaunch = [&](std::vector<std::string> arguments, std::string workingFolder) {
    received = std::move(arguments);
    receivedFolder = std::move(workingFolder);
    // Ends the first application's run() below once the arguments have arrived.
    running->quit();
  };
  running =
      std::make_unique<DesktopApplication>(std::move(options), std::vector<std::string>{}, folder);
  ASSERT_TRUE(running->primary());
  // Ends the run after 20 seconds if the arguments never arrive, so the test fails on its checks
  // and does not hang.
  const auto safety = running->startTimer(20s, [&] { running->quit(); });
  ASSERT_TRUE(running->run());
  // laterRan is written by the other thread, so it may be read only after the join.
  later.join();
  EXPECT_TRUE(laterRan);
  EXPECT_EQ(received, (std::vector<std::string>{"https://example.test/", "--flag"}));
  EXPECT_EQ(receivedFolder, std::filesystem::current_path().string());
  // The application goes first, so its folder is not deleted while it is still in use.
  running.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pembrel::shell::gtk
