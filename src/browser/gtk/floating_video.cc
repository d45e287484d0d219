#include "browser/gtk/floating_video.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/glib_handles.h"
#include "browser/gtk/volume_script.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

namespace {

// The page's messages about floating: "float" before it asks for the full screen that is to
// float, "cancel" when that request failed.
constexpr char kFloatHandler[] = "pembrelFloat";

// The standard picture-in-picture interface, where the engine has none, built on the full
// screen of the video: `pictureInPictureEnabled`, `requestPictureInPicture`,
// `pictureInPictureElement`, `exitPictureInPicture` and the enter/leave events. The engine asks
// for a user's gesture before a full screen, as browsers do before picture-in-picture.
constexpr char kPictureInPictureScript[] = R"((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.pembrelFloat;
  if (!handler || 'requestPictureInPicture' in HTMLVideoElement.prototype) return;
  let asked = null;
  let floating = null;
  const floatingWindow = (video) => ({width: video.clientWidth, height: video.clientHeight,
                                       onresize: null});
  Object.defineProperty(Document.prototype, 'pictureInPictureEnabled', {
    get() { return true; }, configurable: true, enumerable: true});
  // A page that is not shown hears of its full screen's end only once it shows again: the
  // video floats only while it is the full screen element.
  const shownFloating = () => floating && document.fullscreenElement === floating ? floating : null;
  Object.defineProperty(Document.prototype, 'pictureInPictureElement', {
    get() { return this === document ? shownFloating() : null; }, configurable: true,
    enumerable: true});
  HTMLVideoElement.prototype.requestPictureInPicture = function () {
    if (shownFloating() === this) return Promise.resolve(floatingWindow(this));
    if (!this.isConnected) {
      return Promise.reject(new DOMException('The video is not in the document.',
                                             'InvalidStateError'));
    }
    asked = this;
    handler.postMessage('float');
    return this.requestFullscreen().then(() => floatingWindow(this), (error) => {
      if (asked === this) asked = null;
      handler.postMessage('cancel');
      throw error;
    });
  };
  Document.prototype.exitPictureInPicture = function () {
    if (this !== document || !shownFloating()) {
      return Promise.reject(new DOMException('No video floats.', 'InvalidStateError'));
    }
    return document.exitFullscreen();
  };
  document.addEventListener('fullscreenchange', () => {
    const shown = document.fullscreenElement;
    if (floating && shown !== floating) {
      const left = floating;
      floating = null;
      left.dispatchEvent(new Event('leavepictureinpicture', {bubbles: true}));
    }
    if (asked && shown === asked) {
      floating = asked;
      asked = null;
      floating.dispatchEvent(new Event('enterpictureinpicture', {bubbles: true}));
    }
  }, true);
})();)";

// Closing the floating window as a user closes a picture-in-picture window: the video stops.
// The engine may resume a video as it leaves the full screen, so it is paused once more after.
constexpr char kCloseFloatingScript[] =
    "(() => { const video = document.fullscreenElement;"
    " const stop = () => { if (video instanceof HTMLMediaElement) video.pause(); };"
    " stop(); document.exitFullscreen().then(stop, stop); })()";

constexpr char kLeaveFullscreenScript[] =
    "document.fullscreenElement && document.exitFullscreen().catch(() => {})";

// Marks a view whose page has been in full screen, floating or not (see releaseFullscreenPage).
constexpr char kWasFullscreen[] = "pembrel-was-fullscreen";

constexpr int kFloatingWidth = 400;
constexpr int kFloatingHeight = 225;
constexpr int kScreenMargin = 24;

Tab& tabOf(gpointer data) {
  return *static_cast<Tab*>(data);
}

void floatMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) {
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  tabOf(data).floatAsked = std::strcmp(text.get(), "float") == 0;
}

gboolean fullscreenEntered(WebKitWebView* view, gpointer data) {
  g_object_set_data(G_OBJECT(view), kWasFullscreen, GINT_TO_POINTER(1));
  Tab& tab = tabOf(data);
  if (!tab.floatAsked) {
    return FALSE;  // an ordinary full screen: the engine fills the screen with the window
  }
  tab.floatAsked = false;
  tab.owner->floatView(tab);
  return TRUE;  // the page is in full screen; only its view has moved
}

gboolean fullscreenLeft(WebKitWebView*, gpointer data) {
  Tab& tab = tabOf(data);
  tab.owner->landView(tab);
  return FALSE;
}

gboolean floatingWindowClosing(GtkWidget*, GdkEvent*, gpointer data) {
  // The page leaves its full screen, and the view comes back as it does.
  webkit_web_view_evaluate_javascript(tabOf(data).view.get(), kCloseFloatingScript, -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

// The lower right corner of the work area of the monitor that shows `near`, as players do.
void placeInCorner(GtkWindow* window, GtkWidget* near) {
  GdkWindow* shown = gtk_widget_get_window(near);
  GdkDisplay* display = gtk_widget_get_display(near);
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown)
                              : gdk_display_get_primary_monitor(display);
  if (!monitor) {
    return;
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + std::max(0, area.width - kFloatingWidth - kScreenMargin),
                  area.y + std::max(0, area.height - kFloatingHeight - kScreenMargin));
}

}  // namespace

void followFloatingVideo(Tab& tab) {
  WebKitWebView* view = tab.view.get();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, kFloatHandler);
  g_signal_connect(content, (std::string("script-message-received::") + kFloatHandler).c_str(),
                   G_CALLBACK(floatMessage), &tab);
  addDocumentScript(view, kPictureInPictureScript);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(fullscreenEntered), &tab);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(fullscreenLeft), &tab);
}

void unfollowFloatingVideo(Tab& tab) {
  WebKitWebView* view = tab.view.get();
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), &tab);
  g_signal_handlers_disconnect_by_data(view, &tab);
}

void releaseFullscreenPage(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), kWasFullscreen)) {
    webkit_web_view_terminate_web_process(view);
  }
}

void WebKitHost::floatView(Tab& tab) {
  if (tab.floatingWindow || closed_) {
    return;
  }
  GtkWidget* view = GTK_WIDGET(tab.view.get());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  tab.floatingWindow = ToplevelPtr(GTK_WIDGET(g_object_ref(window)));
  gtk_window_set_title(GTK_WINDOW(window), "Picture in picture");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window), kFloatingWidth, kFloatingHeight);
  placeInCorner(GTK_WINDOW(window), GTK_WIDGET(parent_.get()));
  g_signal_connect(window, "delete-event", G_CALLBACK(floatingWindowClosing), &tab);
  // The tab holds the view, so it survives leaving the container.
  gtk_container_remove(GTK_CONTAINER(container_.get()), view);
  gtk_widget_set_size_request(view, -1, -1);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  gtk_widget_show(window);
  showViews();
}

void WebKitHost::landView(Tab& tab) {
  if (!tab.floatingWindow) {
    return;
  }
  GtkWidget* view = GTK_WIDGET(tab.view.get());
  gtk_container_remove(GTK_CONTAINER(tab.floatingWindow.get()), view);
  tab.floatingWindow.reset();
  // When the host takes the view back on its own (the tab moves), the page leaves too.
  webkit_web_view_evaluate_javascript(tab.view.get(), kLeaveFullscreenScript, -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  if (!container_) {
    return;
  }
  gtk_widget_hide(view);
  gtk_fixed_put(GTK_FIXED(container_.get()), view, 0, 0);
  resizeTab(tab);
  showViews();
  // The container kept its size meanwhile, so nothing would give the view its size again.
  gtk_widget_queue_resize(view);
}

}  // namespace pembrel::browser::gtk
