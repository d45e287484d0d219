#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "main_loop_helpers.h"
#include "shell/shell.h"

namespace pembrel::shell::gtk::testing {

// GUI tests need a display; scripts/test runs them under xvfb-run.
class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a session bus, GTK and the engine would start one on the display (dbus-launch),
    // with an accessibility bus beside it, and both would outlive the tests; they need none.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", FALSE);
    displayed_ = gtk_init_check(nullptr, nullptr);
  }
  void SetUp() override {
    if (!displayed_) {
      GTEST_SKIP() << "No display: run under xvfb-run.";
    }
  }

 private:
  static inline bool displayed_ = false;
};

// A bound service that records every call: "Fail" fails, "Snapshot" answers an empty state,
// everything else answers its arguments.
class RecordingService : public Service {
 public:
  struct Call {
    std::string windowID;
    std::string method;
    Json arguments;
    bool onMainThread = false;
  };

  explicit RecordingService(std::thread::id mainThread) : mainThread_(mainThread) {}

  Result<Json> call(const CallContext& context, std::string_view method,
                    const Json& arguments) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({context.windowID, std::string(method), arguments,
                        std::this_thread::get_id() == mainThread_});
    }
    if (method == "Fail") {
      return Error("Nope, that failed.");
    }
    if (method == "Snapshot") {
      return Json::object();
    }
    return arguments;
  }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> callsOf(const std::string& method) {
    std::vector<Call> found;
    for (Call& call : calls()) {
      if (call.method == method) {
        found.push_back(std::move(call));
      }
    }
    return found;
  }

 private:
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// Runs `body` as an async function in the view's page and answers its result, passed through
// JSON.stringify, as JSON (null when the script failed or timed out).
inline Json evaluate(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    Json value;
  } outcome;
  const std::string wrapped =
      "return JSON.stringify(await (async () => {" + body + "})()) ?? 'null';";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          Result<Json> parsed = parseJson(text);
          out->value = parsed ? parsed.value() : Json();
          g_free(text);
          g_object_unref(value);
        } else {
          ADD_FAILURE() << "script failed: " << (error ? error->message : "?");
          g_clear_error(&error);
        }
        out->done = true;
      },
      &outcome);
  spinUntil([&] { return outcome.done; });
  return outcome.value;
}

// Starts `script` in the view's page without waiting for its result. For scripts whose effect
// may close the view: a result still on its way when the view goes never arrives, and waiting
// for it fails the test whenever the close wins that race.
inline void start(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Waits until the view has finished loading a document of the front-end files.
inline bool waitForPage(WebKitWebView* view) {
  return spinUntil([&] {
    const gchar* uri = webkit_web_view_get_uri(view);
    return !webkit_web_view_is_loading(view) && uri && g_str_has_prefix(uri, "pembrel://app/");
  });
}

}  // namespace pembrel::shell::gtk::testing
