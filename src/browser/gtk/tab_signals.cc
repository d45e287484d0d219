// What the engine reports about one tab's page, turned into the host's events.
#include <cairo.h>

#include <string>

#include "base/base64.h"
#include "browser/favicon_rules.h"
#include "browser/gtk/key_codes.h"
#include "browser/gtk/page_context.h"
#include "browser/gtk/permission_prompts.h"
#include "browser/gtk/webkit_host.h"
#include "browser/store_sentinel.h"

namespace pembrel::browser::gtk {

namespace {

constexpr char kPageProcessStopped[] = "The page process stopped. Reload this tab to try again.";
constexpr char kPageNotLoaded[] = "This page could not be loaded.";

Tab& tabOf(gpointer data) {
  return *static_cast<Tab*>(data);
}

// A load that was stopped, replaced by another, refused by a policy decision or handed to a
// download or a media player ended without an error of the page.
bool isCancellation(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

void readAudioState(Tab& tab) {
  tab.audible = webkit_web_view_is_playing_audio(tab.view.get());
  tab.muted = webkit_web_view_get_is_muted(tab.view.get());
}

void reportState(WebKitWebView*, GParamSpec*, gpointer data) {
  Tab& tab = tabOf(data);
  tab.owner->report(tab, "state");
}

void historyChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
  Tab& tab = tabOf(data);
  tab.owner->report(tab, "state");
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Tab& tab = tabOf(data);
  if (event == WEBKIT_LOAD_STARTED) {
    tab.loading = true;
    tab.lastError.clear();
    tab.failedURI.clear();
    tab.owner->report(tab, "state");
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    tab.owner->report(tab, "navigation-committed");
  } else if (event == WEBKIT_LOAD_FINISHED) {
    tab.loading = false;
    readAudioState(tab);
    tab.owner->report(tab, "navigation-completed");
  }
}

gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  if (!isCancellation(error)) {
    tabOf(data).lastError = kPageNotLoaded;
    tabOf(data).failedURI = uri ? uri : "";
  }
  // The front end shows the tab's error itself; the engine's own error page would start a new
  // load and clear it. The completion follows as a finished load.
  return TRUE;
}

void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  Tab& tab = tabOf(data);
  tab.loading = false;
  tab.audible = false;
  tab.lastError = kPageProcessStopped;
  tab.owner->report(tab, "state");
}

void audioChanged(WebKitWebView*, GParamSpec*, gpointer data) {
  Tab& tab = tabOf(data);
  readAudioState(tab);
  Event event = tabEvent("audio-state", tab.id);
  event.Audible = tab.audible;
  event.Muted = tab.muted;
  tab.owner->emit(event);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::string*>(closure);
  if (bytes->size() + length >= kMaxFaviconBytes) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  bytes->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void faviconChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  cairo_surface_t* icon = webkit_web_view_get_favicon(view);
  std::string png;
  if (!icon || cairo_surface_write_to_png_stream(icon, appendBytes, &png) != CAIRO_STATUS_SUCCESS ||
      !faviconSizeAccepted(png.size())) {
    return;  // a missing or oversized icon keeps the previous one
  }
  Tab& tab = tabOf(data);
  tab.favicon = "data:image/png;base64," + encodeBase64(png);
  tab.owner->report(tab, "state");
}

GtkWidget* createPopup(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  Tab& tab = tabOf(data);
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  GObjectPtr<WebKitWebView> view = newRelatedPageView(opener);
  // Held across the report: the controller may adopt the view, or drop it, before we return.
  GObjectPtr<GtkWidget> widget(GTK_WIDGET(g_object_ref(view.get())));
  // window.open() with no address (or only a name) opens a blank page the opener then fills.
  tab.owner->queuePopup(tab, uri && *uri ? uri : "about:blank", std::move(view));
  if (gtk_widget_in_destruction(widget.get())) {
    return nullptr;
  }
  return widget.get();
}

void closeRequested(WebKitWebView*, gpointer data) {
  Tab& tab = tabOf(data);
  tab.owner->emit(tabEvent("close-tab", tab.id));
}

// The store page script asks for an installation by navigating to the sentinel address. That
// navigation never happens; a user's click on the store item's own page becomes "store-install".
gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!target || !isStoreSentinel(target)) {
    return FALSE;
  }
  const std::string address = target;
  webkit_policy_decision_ignore(decision);
  Tab& tab = tabOf(data);
  WebKitHost* owner = tab.owner;
  const std::string id = tab.id;
  const bool userInitiated = webkit_navigation_action_is_user_gesture(action);
  const bool isPrivate = tab.session != nullptr;
  const gchar* current = webkit_web_view_get_uri(view);
  const std::string page = current ? current : "";
  tab.loading = false;
  owner->report(tab, "state");
  if (!userInitiated || isPrivate) {
    return TRUE;
  }
  const std::string item = storeDetailID(page);
  if (!item.empty() && address == std::string(kStoreSentinelPrefix) + item) {
    Event event = tabEvent("store-install", id);
    event.URL = page;
    owner->emit(event);
  }
  return TRUE;
}

// The key that produced the event without Shift, Ctrl and Alt, so Ctrl+Shift+1 is the "1" key.
guint unmodifiedKeyval(const GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  const auto state = static_cast<GdkModifierType>(
      event->state & ~(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK));
  guint keyval = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, state, event->group,
                                          &keyval, nullptr, nullptr, nullptr)) {
    return keyval;
  }
  return event->keyval;
}

gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
  Tab& tab = tabOf(data);
  // X repeats a held key as presses without releases: only the first press counts.
  if (!tab.keysDown.insert(event->hardware_keycode).second || event->is_modifier) {
    return FALSE;
  }
  const unsigned code = virtualKeyCode(
      unmodifiedKeyval(event),
      unshiftedKeyvals(gdk_keymap_get_for_display(gdk_window_get_display(event->window)),
                       event->hardware_keycode));
  if (code == 0) {
    return FALSE;
  }
  return tab.owner->shortcut(tab, code, event->state & GDK_CONTROL_MASK,
                             event->state & GDK_MOD1_MASK, event->state & GDK_SHIFT_MASK);
}

gboolean keyReleased(GtkWidget*, GdkEventKey* event, gpointer data) {
  tabOf(data).keysDown.erase(event->hardware_keycode);
  return FALSE;
}

gboolean focusLost(GtkWidget*, GdkEventFocus*, gpointer data) {
  // Releases that happen elsewhere never reach the view.
  tabOf(data).keysDown.clear();
  return FALSE;
}

gboolean buttonPressed(GtkWidget*, GdkEventButton* event, gpointer data) {
  tabOf(data).owner->noteMenuMouseDown(event->x_root, event->y_root);
  return FALSE;  // the page gets the click as well
}

}  // namespace

void observeTab(Tab& tab) {
  WebKitWebView* view = tab.view.get();
  Tab* data = &tab;
  g_signal_connect(view, "notify::uri", G_CALLBACK(reportState), data);
  g_signal_connect(view, "notify::title", G_CALLBACK(reportState), data);
  g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                   G_CALLBACK(historyChanged), data);
  g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), data);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(processTerminated), data);
  g_signal_connect(view, "create", G_CALLBACK(createPopup), data);
  g_signal_connect(view, "close", G_CALLBACK(closeRequested), data);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), data);
  g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(audioChanged), data);
  g_signal_connect(view, "notify::is-muted", G_CALLBACK(audioChanged), data);
  g_signal_connect(view, "notify::favicon", G_CALLBACK(faviconChanged), data);
  g_signal_connect(view, "key-press-event", G_CALLBACK(keyPressed), data);
  g_signal_connect(view, "key-release-event", G_CALLBACK(keyReleased), data);
  g_signal_connect(view, "focus-out-event", G_CALLBACK(focusLost), data);
  g_signal_connect(view, "button-press-event", G_CALLBACK(buttonPressed), data);
  observePermissions(tab);
  followFloatingVideo(tab);
}

void unobserveTab(Tab& tab) {
  unfollowFloatingVideo(tab);
  WebKitWebView* view = tab.view.get();
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), &tab);
  g_signal_handlers_disconnect_by_data(view, &tab);
}

}  // namespace pembrel::browser::gtk
