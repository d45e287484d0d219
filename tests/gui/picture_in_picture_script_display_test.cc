// The picture-in-picture scripts in a real WebKit page. Picture-in-picture itself is stubbed in
// the page: the scripts' choices (which video, whether to leave) are what is checked.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "app/picture_in_picture_scripts.h"
#include "gui_fixture.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// Records what the toggle script asks for in window.asked. Videos have no media, so "playing" is
// declared per element through data-playing.
constexpr char kStubs[] =
    "window.asked = [];"
    "HTMLVideoElement.prototype.requestPictureInPicture = function () {"
    "  window.asked.push('enter ' + this.id); return Promise.reject(new Error('refused')); };"
    "Document.prototype.exitPictureInPicture = function () {"
    "  window.asked.push('exit'); return Promise.resolve(); };"
    "for (const video of document.querySelectorAll('video'))"
    "  Object.defineProperty(video, 'paused', {get: () => video.dataset.playing !== 'yes'});";

// Runs scripts in a bare WebKitWebView, with no host or window around it. load() puts up a page
// with the stubs installed, and run() returns a script's value as JSON text for comparison.
class PictureInPictureScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The view is never added to a container, so the fixture takes over its floating reference and
    // must release it in TearDown.
    g_object_ref_sink(view_);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no view was made.
    if (view_) {
      g_object_unref(view_);
    }
  }

  void load(const std::string& body) {
    bool loaded = false;
    const gulong handler = g_signal_connect(
        view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* done) {
          *done = *done || event == WEBKIT_LOAD_FINISHED;
        }),
        &loaded);
    webkit_web_view_load_html(view_, ("<!doctype html><body>" + body + "</body>").c_str(),
                              "http://127.0.0.1/");
    // The signal handler writes to the local `loaded`, so the wait and the disconnect both have to
    // happen before this method returns.
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    g_signal_handler_disconnect(view_, handler);
    // The stubs must follow the load, because they redefine `paused` on the video elements already
    // in the page. A new page also starts again with an empty window.asked.
    run(kStubs);
  }

  // The script's value as JSON text.
  std::string run(const std::string& script) {
    struct Answer {
      std::optional<std::string> text;
    } answer;
    // The C callback cannot capture anything, so the answer travels through the data pointer. A
    // script that throws yields "error: ..." as its text, which then shows up in the failed
    // comparison.
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          auto* into = static_cast<Answer*>(data);
          if (!value) {
            into->text = std::string("error: ") + error->message;
            g_error_free(error);
            return;
          }
          char* json = jsc_value_to_json(value, 0);
          into->text = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        },
        &answer);
    EXPECT_TRUE(runUntil([&] { return answer.text.has_value(); }));
    return answer.text.value_or("no answer");
  }

  WebKitWebView* view_ = nullptr;
};

TEST_F(PictureInPictureScript, TogglePicksThePlayingVideoBeforeTheLargestOne) {
  struct Case {
    const char* name;
    const char* body;
    const char* asked;
  };
  // The larger video comes first in one case and second in the other, so picking simply by
  // document order would fail. Sizes are 640 x 360 against 160 x 90.
  const Case cases[] = {
      {"a playing small video beats a paused large one",
       "<video id=large width=640 height=360></video>"
       "<video id=small width=160 height=90 data-playing=yes></video>",
       R"(["enter small"])"},
      {"among paused videos the largest",
       "<video id=small width=160 height=90></video><video id=large width=640 height=360></video>",
       R"(["enter large"])"},
      {"no video, no action", "<p>text</p>", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.body);
    run(app::kPictureInPictureToggleScript);
    EXPECT_EQ(run("window.asked"), c.asked);
  }
}

// Takes one page through three states in turn: playing in the page, floating, then stopped. The
// steps depend on each other, as the stubs and the recorded requests carry over.
TEST_F(PictureInPictureScript, ToggleLeavesAndTheStateScriptsReadThePage) {
  load("<video id=v width=320 height=180 data-playing=yes></video>");
  EXPECT_EQ(run(app::kFloatingStateScript), R"("playing")");
  EXPECT_EQ(run(app::kFloatingCheckScript), "false");

  // The property is set on the document object itself, hiding the built-in one. It has to be
  // configurable, or the delete further down could not remove it.
  run("Object.defineProperty(document, 'pictureInPictureElement', "
      "{get: () => document.getElementById('v'), configurable: true})");
  EXPECT_EQ(run(app::kFloatingStateScript), R"("floating")");
  EXPECT_EQ(run(app::kFloatingCheckScript), "true");
  EXPECT_EQ(run(app::kPictureInPictureAvailableScript), "true");
  run(app::kPictureInPictureToggleScript);
  // The video still counts as playing here, so a lone "exit" shows that leaving takes precedence
  // over entering again.
  EXPECT_EQ(run("window.asked"), R"(["exit"])");

  // An empty data-playing is not 'yes', so the stubbed `paused` now reads true.
  run("delete document.pictureInPictureElement; document.getElementById('v').dataset.playing = ''");
  EXPECT_EQ(run(app::kFloatingStateScript), R"("stopped")");
}

}  // namespace
}  // namespace pembrel::browser::gtk
