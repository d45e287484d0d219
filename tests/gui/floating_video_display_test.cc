// Picture-in-picture on WebKitGTK with a real video: the page's request floats the video in a
// small window above the others, and leaving it puts the page back into its tab.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/picture_in_picture_scripts.h"
#include "base/glib_handles.h"
#include "browser/gtk/webkit_host_module.h"
#include "gui_fixture.h"
#include "local_server.h"
#include "test_video.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// The floating window of a view, if it shows in one.
GtkWindow* floatingWindowOf(GtkWidget* view) {
  // The top level is looked up on each call because the same view widget moves between the tab's
  // window and the floating one. For a view without a parent, GTK returns the view itself, hence
  // the window check before the title is read.
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(top) ||
      g_strcmp0(gtk_window_get_title(GTK_WINDOW(top)), "Picture in picture") != 0) {
    return nullptr;
  }
  return GTK_WINDOW(top);
}

// Each test gets its own server, window, host and data folder, with one tab called "video" whose
// clip is already playing when the test body starts.
class FloatingVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/pembrel-floating-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dataDir_ = folder;
    const std::map<std::string, std::string> pages = videoPages();
    ASSERT_FALSE(pages.empty()) << "no test video";
    server_ = std::make_unique<LocalServer>(pages);
    window_ = std::make_unique<ShellWindow>(800, 600);
    Result<std::unique_ptr<Host>> made =
        module_.New(window_->window(), dataDir_ / "Browser", log_.callback());
    ASSERT_TRUE(made.ok()) << made.error().message();
    host_ = std::move(made.value());
    // The page starts 40 pixels down and fills the rest of the 800 by 600 window: 40 + 560 = 600.
    host_->SetBounds(Bounds{0, 40, 800, 560});
    const std::string page = server_->url("/video");
    ASSERT_TRUE(host_->AddTab("video", page, false).ok());
    // Matching the tab and the URL as well as the type keeps another navigation from ending the
    // wait early.
    ASSERT_TRUE(log_.waitFor([&](const Event& e) {
      return e.Type == "navigation-completed" && e.TabID == "video" && e.URL == page;
    }));
    view_ = visiblePageView(window_->overlay());
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(playing()) << "the video does not play: is gstreamer1.0-plugins-good missing?";
  }

  // This also runs when SetUp skipped or failed part-way, so the host may not exist. The host goes
  // before the window it was built on, and the data folder goes last, once nothing here uses it.
  void TearDown() override {
    if (host_) {
      host_->Close();
    }
    host_.reset();
    window_.reset();
    server_.reset();
    removeDataFolder(dataDir_);
  }

  // Runs the script in the tab and turns the main loop until the callback has filled `answer`.
  // Results arrive as JSON text: a string keeps its quotes, as in R"("clip")", while numbers and
  // booleans are bare. An error comes back as its message, so a failed comparison shows the cause.
  std::string evaluate(const std::string& script) {
    std::optional<Result<std::string>> answer;
    EXPECT_TRUE(
        host_->Evaluate("video", script, [&](Result<std::string> r) { answer = std::move(r); })
            .ok());
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    if (!answer) {
      return "no answer";
    }
    return answer->ok() ? answer->value() : answer->error().message();
  }

  // Waits until the page's floating state is `expected`, as the controller's watch reads it.
  bool floatingStateBecomes(const std::string& expected) {
    return runUntil([&] { return evaluate(app::kFloatingStateScript) == expected; }, 10s);
  }

  // Whether the video's time moves on.
  bool playing() {
    const std::string start = evaluate("document.getElementById('clip').currentTime");
    // A changed time alone could come from a seek, so the clip must also report that it is not
    // paused.
    return runUntil([&] {
      return evaluate("document.getElementById('clip').currentTime") != start &&
             evaluate("document.getElementById('clip').paused") == "false";
    });
  }

  std::filesystem::path dataDir_;
  std::unique_ptr<LocalServer> server_;
  WebKitHostModule module_;
  std::unique_ptr<ShellWindow> window_;
  EventLog log_;
  std::unique_ptr<Host> host_;
  // Not owned here: found in the window's overlay and used to follow the page as it changes
  // windows.
  GtkWidget* view_ = nullptr;
};

TEST_F(FloatingVideoTest, TheToggleFloatsThePlayingVideoAboveTheOthersAndBringsItBack) {
  EXPECT_EQ(evaluate(app::kPictureInPictureAvailableScript), "true");
  ASSERT_TRUE(host_->JS("video", app::kPictureInPictureToggleScript).ok());
  ASSERT_TRUE(floatingStateBecomes(R"("floating")"));
  EXPECT_EQ(evaluate(app::kFloatingCheckScript), "true");
  GtkWindow* floating = floatingWindowOf(view_);
  ASSERT_NE(floating, nullptr) << "the page floats but its view stayed in the tab";
  EXPECT_NE(floating, window_->window());
  EXPECT_FALSE(gtk_window_get_decorated(floating));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(floating)));
  // The resize arrives through the main loop, so the width is polled. A width of 400 with the
  // height of 225 checked next is 16:9, as 400 * 9 / 16 = 225.
  EXPECT_TRUE(runUntil([&] { return gtk_widget_get_allocated_width(view_) == 400; }))
      << "the video shows small, not on the whole screen";
  EXPECT_EQ(evaluate("innerHeight"), "225");
  EXPECT_TRUE(playing());
  EXPECT_EQ(evaluate("document.pictureInPictureElement.id"), R"("clip")");

  // The toggle again: the video returns to its tab and plays on there.
  ASSERT_TRUE(host_->JS("video", app::kPictureInPictureToggleScript).ok());
  ASSERT_TRUE(floatingStateBecomes(R"("playing")"));
  // The page's state can change before the widget has moved back, so the window is waited for
  // separately.
  EXPECT_TRUE(runUntil([&] { return floatingWindowOf(view_) == nullptr; }));
  EXPECT_EQ(gtk_widget_get_toplevel(view_), GTK_WIDGET(window_->window()));
  // The page must lay itself out at the full tab width again, not stay at the 400 of the floating
  // window.
  EXPECT_TRUE(runUntil([&] { return evaluate("innerWidth") == "800"; }));
  EXPECT_TRUE(window_->waitForColour(600, 400, Colour{0, 0, 255}));
}

TEST_F(FloatingVideoTest, ClosingTheFloatingWindowStopsTheVideoInItsTab) {
  ASSERT_TRUE(host_->JS("video", app::kPictureInPictureToggleScript).ok());
  ASSERT_TRUE(floatingStateBecomes(R"("floating")"));
  GtkWindow* floating = floatingWindowOf(view_);
  ASSERT_NE(floating, nullptr);
  // Asks for a close as the window manager's button would, so the window's own close handling
  // runs; the state after it is "stopped", where the toggle gives "playing".
  gtk_window_close(floating);
  ASSERT_TRUE(floatingStateBecomes(R"("stopped")"));
  EXPECT_TRUE(runUntil([&] { return floatingWindowOf(view_) == nullptr; }));
  EXPECT_EQ(gtk_widget_get_toplevel(view_), GTK_WIDGET(window_->window()));
}

// Closing a tab that has been in full screen once crashed the whole program a moment later,
// while its web process shut down (here in the fixture's tear-down).
TEST_F(FloatingVideoTest, AnOrdinaryFullScreenDoesNotFloatAndAClosedTabTakesItsWindow) {
  // The page's own full screen (its video's button) stays a full screen.
  ASSERT_TRUE(host_->JS("video", "document.getElementById('clip').requestFullscreen()").ok());
  // The request is asynchronous, so the test waits for the element; `!!` turns it into a plain
  // true or false.
  ASSERT_TRUE(runUntil([&] { return evaluate("!!document.fullscreenElement") == "true"; }));
  EXPECT_EQ(floatingWindowOf(view_), nullptr);
  EXPECT_EQ(evaluate(app::kFloatingCheckScript), "false");
  ASSERT_TRUE(host_->JS("video", "document.exitFullscreen()").ok());
  ASSERT_TRUE(runUntil([&] { return evaluate("!!document.fullscreenElement") == "false"; }));

  ASSERT_TRUE(host_->JS("video", app::kPictureInPictureToggleScript).ok());
  ASSERT_TRUE(floatingStateBecomes(R"("floating")"));
  // A weak reference becomes null when the window is finalized, where a plain pointer would dangle
  // and a strong one would keep the window alive.
  GWeakRef floating;
  g_weak_ref_init(&floating, floatingWindowOf(view_));
  ASSERT_TRUE(host_->CloseTab("video").ok());
  EXPECT_TRUE(runUntil([&] {
    // g_weak_ref_get returns a strong reference, so it is held only for this one check; keeping it
    // would itself stop the window from going away.
    GObjectPtr<GObject> alive(static_cast<GObject*>(g_weak_ref_get(&floating)));
    return alive == nullptr;
  })) << "the floating window outlived its tab";
  g_weak_ref_clear(&floating);
}

}  // namespace
}  // namespace pembrel::browser::gtk
