// The store page script in a real WebKit view, on a local page that looks like a store item page
// to it: the store's address, an install button, a Chrome promotion and the install banner.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/gtk/volume_script.h"
#include "browser/store_page_script.h"
#include "browser/store_sentinel.h"
#include "gui_fixture.h"

namespace pembrel::browser::gtk {
namespace {

using namespace testing;

// Two different ids, so that a push about one item can be told from a push about the other. Each
// has 32 letters between a and p, the form of a Chrome extension id.
const std::string kItem(32, 'k');
const std::string kOtherItem(32, 'm');

// The store's button stands in the middle of the window; the page counts the clicks it sees.
constexpr char kStorePage[] = R"(<!doctype html>
<style>.install { background: #0b57d0; border: 0; }</style>
<body style="margin:0;background:#ffffff">
  <div role="dialog" id="promotion">
    <img src="https://www.gstatic.com/images/branding/productlogos/chrome/logo.svg">
    <a href="https://www.google.com/intl/en/chrome/">Get Chrome</a>
  </div>
  <div role="dialog" id="notice"><a href="https://example.com/">Cookies</a></div>
  <div jscontroller="o2G9me" id="banner">
    <div class="xX710b"><button jsname="oGfC5c">Switch to Chrome?</button></div>
  </div>
  <div>
    <button id="store" class="install"
            style="display:inline-block;position:fixed;left:300px;top:250px;width:200px;height:60px">
      Add to Chrome</button>
    <button id="share">Share</button>
  </div>
  <script>window.clicks = 0; document.addEventListener("click", () => window.clicks++);</script>
</body>)";

// A navigation the page asked for, as the engine's policy decision saw it.
struct Navigation {
  std::string address;
  // WebKit's own user-gesture flag for the navigation, which tells a real click from a navigation
  // that a script began.
  bool byUser = false;
};

// Gives a test a fresh window and a view with the script already registered. Tests load the fixed
// page under an address of their choice, read its state back through run() and find intercepted
// navigations in navigations_.
class StorePageScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!openDisplay()) {
      GTEST_SKIP() << "no X display: run the GUI tests under xvfb-run";
    }
    window_.emplace(800, 600);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The script is registered before a test loads its page; each new document then runs it.
    addDocumentScript(view_, kStorePageScript);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(decide), &navigations_);
    gtk_overlay_add_overlay(window_->overlay(), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
  }
  // navigations_ is declared after window_ and would be destroyed before it, while the view's
  // handler still points to the vector. Resetting the window here puts the window first. After a
  // skipped SetUp() the optional is empty and this does nothing.
  void TearDown() override { window_.reset(); }

  // Sentinel navigations are recorded and stopped, as the engine host does.
  static gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer data) {
    // A response decision is of another class, so the cast below does not fit it. FALSE leaves the
    // choice to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string address =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!isStoreSentinel(address)) {
      return FALSE;
    }
    static_cast<std::vector<Navigation>*>(data)->push_back(
        {address, webkit_navigation_action_is_user_gesture(action) != FALSE});
    // Ignoring drops the navigation, so the test page stays loaded and can still be questioned
    // afterwards. TRUE tells WebKit that the decision has been made here.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Gives the fixed HTML the base address passed in, so the script sees the store's scheme, host
  // and path although the page is never fetched from there. Returns once WebKit reports the load
  // as finished.
  void load(const std::string& address) {
    bool loaded = false;
    const gulong handler = g_signal_connect(
        view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* done) {
          *done = *done || event == WEBKIT_LOAD_FINISHED;
        }),
        &loaded);
    webkit_web_view_load_html(view_, kStorePage, address.c_str());
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    g_signal_handler_disconnect(view_, handler);
  }

  // The script's value as JSON text.
  std::string run(const std::string& script) {
    // Stays empty until the callback has run, so even an empty answer differs from no answer yet.
    // The callback runs from the main loop, which runUntil() below keeps going.
    std::optional<std::string> text;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          auto* into = static_cast<std::optional<std::string>*>(data);
          if (!value) {
            *into = std::string("error: ") + error->message;
            g_error_free(error);
            return;
          }
          // Strings keep their JSON quotes, which is why tests expect "none" with the quotes
          // inside a raw string. A value without a JSON form, such as undefined, gives null here
          // and becomes the bare word undefined.
          char* json = jsc_value_to_json(value, 0);
          *into = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        },
        &text);
    EXPECT_TRUE(runUntil([&] { return text.has_value(); }));
    return text.value_or("no answer");
  }

  // Waits until the expression's JSON text is `expected`.
  bool waitFor(const std::string& expression, const std::string& expected) {
    // Each round asks the page afresh and then lets the main loop run for 20 ms, so the script
    // gets time to act between two questions.
    const bool seen = runUntil([&] {
      if (run(expression) == expected) {
        return true;
      }
      runFor(20ms);
      return false;
    });
    EXPECT_TRUE(seen) << expression << " is " << run(expression) << ", not " << expected;
    return seen;
  }

  // Builds the call with which the browser pushes its state. An empty id becomes an empty list:
  // update(true, kItem, "") gives blocked: true, busy with the one id and installed: []. The
  // doubled backslash leaves the ellipsis as a JavaScript escape, so the label read back holds the
  // character itself.
  static std::string update(bool blocked, const std::string& busy, const std::string& installed) {
    auto list = [](const std::string& id) { return id.empty() ? "[]" : "[\"" + id + "\"]"; };
    return "window.__pembrelStore.update({blocked: " + std::string(blocked ? "true" : "false") +
           ", busy: " + list(busy) + ", installed: " + list(installed) +
           ", labels: {add: 'Add to Pembrel', added: 'Added to Pembrel', installing: "
           "'Installing\\u2026'}})";
  }

  std::optional<ShellWindow> window_;
  // Borrowed: the overlay takes over the new widget's floating reference, so the pointer is good
  // only while window_ lives.
  WebKitWebView* view_ = nullptr;
  std::vector<Navigation> navigations_;
};

// Gives null while the page has no such button. Tests therefore read it with ?. at first, which
// yields undefined and lets waitFor() go on asking.
constexpr char kOwn[] = "document.querySelector('[data-pembrel-store-install]')";
constexpr char kStoreDisplay[] = "document.getElementById('store').style.display";

TEST_F(StorePageScript, AnItemPageGetsTheBrowsersButtonAndLosesThePromotions) {
  load("https://chromewebstore.google.com/detail/notes/" + kItem);

  ASSERT_TRUE(waitFor(std::string(kOwn) + "?.textContent", R"("Add to Pembrel")"));
  EXPECT_EQ(run(kStoreDisplay), R"("none")");
  EXPECT_EQ(run(std::string(kOwn) + ".previousElementSibling.id"), R"("store")");
  EXPECT_EQ(run(std::string(kOwn) + ".className"), R"("install")");
  EXPECT_EQ(run("document.querySelectorAll('[data-pembrel-store-install]').length"), "1");
  EXPECT_EQ(run("window.__pembrelStore.placed()"), "true");
  // The promotion and the banner are hidden by an inline style. The notice is a dialog too, but
  // its link does not lead to Chrome, so its inline style must still be empty.
  for (const auto& [element, display] :
       {std::pair{"promotion", R"("none")"}, std::pair{"banner", R"("none")"},
        std::pair{"notice", R"("")"}}) {
    EXPECT_EQ(run("document.getElementById('" + std::string(element) + "').style.display"), display)
        << element;
  }
  // White text on the store's blue.
  EXPECT_EQ(run(std::string(kOwn) + ".style.color"), R"x("rgb(255, 255, 255)")x");

  // The label and state follow what the browser pushes.
  struct Step {
    std::string push;
    std::string label;
    std::string disabled;
  };
  // The rows run in order on one page. A busy own item changes the label; a busy other item leaves
  // the label but blocks the button; an installed item disables it; and the last row shows that an
  // empty push enables it again.
  const std::vector<Step> steps = {
      {update(true, kItem, ""), R"("Installing…")", "true"},
      {update(true, kOtherItem, ""), R"("Add to Pembrel")", "true"},
      {update(false, "", kItem), R"("Added to Pembrel")", "true"},
      {update(false, "", ""), R"("Add to Pembrel")", "false"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.push);
    run(step.push);
    ASSERT_TRUE(waitFor(std::string(kOwn) + ".textContent", step.label));
    EXPECT_EQ(run(std::string(kOwn) + ".disabled"), step.disabled);
    EXPECT_EQ(run(std::string(kOwn) + ".getAttribute('aria-label')"), step.label);
  }
}

TEST_F(StorePageScript, OnlyAPersonsClickAsksForTheInstall) {
  load("https://chromewebstore.google.com/detail/notes/" + kItem);
  ASSERT_TRUE(waitFor(std::string(kOwn) + "?.textContent", R"("Add to Pembrel")"));

  // A script's click goes nowhere and the page never sees it.
  EXPECT_EQ(run(std::string(kOwn) + ".click(); window.clicks"), "0");

  // The page has painted the button where the store's stood.
  ASSERT_TRUE(waitFor(std::string(kOwn) + ".getBoundingClientRect().left", "300"));
  // The store's button spans 300 to 500 across and 250 to 310 down, so this point is the centre of
  // the button that took its place.
  click(window_->rootX(400), window_->rootY(280));
  ASSERT_TRUE(runUntil([&] { return !navigations_.empty(); }));
  ASSERT_EQ(navigations_.size(), 1u) << "the scripted click navigated too";
  EXPECT_EQ(navigations_[0].address, std::string(kStoreSentinelPrefix) + kItem);
  EXPECT_TRUE(navigations_[0].byUser);
  // The page's listener sits on the document, so a count of 0 after a real click means that the
  // click never got that far.
  EXPECT_EQ(run("window.clicks"), "0");
}

TEST_F(StorePageScript, MovingBetweenPagesWithoutLoadingRebuildsTheButtons) {
  load("https://chromewebstore.google.com/detail/notes/" + kItem);
  ASSERT_TRUE(waitFor(std::string(kOwn) + "?.textContent", R"("Add to Pembrel")"));
  // Gives the first item a state that the second must not inherit: if the old button were kept,
  // its label would still say "Added to Pembrel".
  run(update(false, "", kItem));
  ASSERT_TRUE(waitFor(std::string(kOwn) + ".textContent", R"("Added to Pembrel")"));

  // Another item: a fresh button for it.
  run("history.pushState({}, '', '/detail/" + kOtherItem + "')");
  ASSERT_TRUE(waitFor(std::string(kOwn) + "?.textContent", R"("Add to Pembrel")"));
  EXPECT_EQ(run("document.querySelectorAll('[data-pembrel-store-install]').length"), "1");

  // A category page: the store's own button is back, the promotion stays hidden.
  run("history.pushState({}, '', '/category/extensions')");
  ASSERT_TRUE(waitFor(std::string(kOwn) + " === null", "true"));
  // The page itself set inline-block, so the script has to put back the earlier value; merely
  // clearing the style would give an empty string.
  EXPECT_EQ(run(kStoreDisplay), R"("inline-block")");
  EXPECT_EQ(run("window.__pembrelStore.placed()"), "false");
  EXPECT_EQ(run("document.getElementById('promotion').style.display"), R"("none")");
}

// Each address differs from a store item page in one part: the host, the port or the scheme. The
// path is that of an item page in all three, so it cannot be the reason for the refusal.
TEST_F(StorePageScript, OtherSitesGetNoScript) {
  for (const std::string& address :
       std::vector<std::string>{"https://example.com/detail/notes/" + kItem,
                                "https://chromewebstore.google.com:8443/detail/notes/" + kItem,
                                "http://chromewebstore.google.com/detail/notes/" + kItem}) {
    SCOPED_TRACE(address);
    load(address);
    EXPECT_EQ(run("typeof window.__pembrelStore"), R"("undefined")");
  }
}

}  // namespace
}  // namespace pembrel::browser::gtk
