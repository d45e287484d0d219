#include "browser/gtk/webkit_host.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/files.h"
#include "base/try.h"
#include "browser/chrome_regions.h"
#include "browser/extension_errors.h"
#include "browser/gtk/extensions/extension_runtime.h"
#include "browser/gtk/page_context.h"
#include "browser/gtk/permission_prompts.h"
#include "browser/gtk/volume_script.h"
#include "browser/shortcut_lookup.h"
#include "browser/store_page_script.h"

namespace pembrel::browser::gtk {

namespace {

// A GtkOverlay draws its overlay children into its own window as well. The container's native
// window is drawn on its own; drawing it a second time into the window below would paint the
// pages into the chrome cut-outs, where the front end must show.
gboolean drawOwnWindowOnly(GtkWidget* container, cairo_t* cr, gpointer) {
  return gtk_cairo_should_draw_window(cr, gtk_widget_get_window(container)) ? FALSE : TRUE;
}

// Destroys a view that is not (or no longer) a tab; the engine then ends its page.
void destroyView(GObjectPtr<WebKitWebView> view) {
  if (view) {
    releaseFullscreenPage(view.get());
    gtk_widget_destroy(GTK_WIDGET(view.get()));
  }
}

// WebKitGTK has no named profiles: a private session's profile is an ephemeral context, kept
// here under the session's name until the session's last tab, in whichever window, leaves.
// Its pop-ups may outlive the tab that made it, so no single tab owns it.
std::map<std::string, GObjectPtr<WebKitWebContext>>& privateContexts() {
  static std::map<std::string, GObjectPtr<WebKitWebContext>> contexts;
  return contexts;
}

// Takes a closing tab out of its private session; the session's context goes with its last tab.
void leavePrivateSession(Tab& tab) {
  if (tab.session && privateSessions<Tab>().leave(*tab.session, tab)) {
    privateContexts().erase(tab.session->name);
  }
}

}  // namespace

Result<std::unique_ptr<WebKitHost>> WebKitHost::create(GtkWindow* parent,
                                                       GObjectPtr<WebKitWebContext> regular,
                                                       EventCallback callback) {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(parent));
  if (!GTK_IS_OVERLAY(content)) {
    return Error::wrap("create browser child window: %w",
                       Error("the shell window's content is not a GtkOverlay"));
  }
  return std::unique_ptr<WebKitHost>(
      new WebKitHost(parent, GTK_OVERLAY(content), std::move(regular), std::move(callback)));
}

WebKitHost::WebKitHost(GtkWindow* parent, GtkOverlay* overlay, GObjectPtr<WebKitWebContext> regular,
                       EventCallback callback)
    : parent_(GTK_WINDOW(g_object_ref(parent))),
      overlay_(GTK_OVERLAY(g_object_ref(overlay))),
      container_(refSink(gtk_fixed_new())),
      regular_(std::move(regular)),
      callback_(std::move(callback)) {
  GtkWidget* container = container_.get();
  gtk_widget_set_has_window(container, TRUE);
  // Only the host decides when the pages show; the shell's show_all must not.
  gtk_widget_set_no_show_all(container, TRUE);
  g_signal_connect(container, "draw", G_CALLBACK(drawOwnWindowOnly), nullptr);
  g_signal_connect_after(container, "realize", G_CALLBACK(containerRealized), this);
  g_signal_connect(container, "destroy", G_CALLBACK(containerDestroyed), this);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(placeContainer), this);
  gtk_overlay_add_overlay(overlay, container);
}

WebKitHost::~WebKitHost() {
  Close();
}

gboolean WebKitHost::placeContainer(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                    gpointer self) {
  auto* host = static_cast<WebKitHost*>(self);
  if (child != host->container_.get()) {
    return FALSE;
  }
  const Bounds& bounds = host->bounds_;
  allocation->x = toPixels(bounds.X);
  allocation->y = toPixels(bounds.Y);
  allocation->width = toPixels(std::max(0.0, bounds.Width));
  allocation->height = toPixels(std::max(0.0, bounds.Height));
  return TRUE;
}

void WebKitHost::containerRealized(GtkWidget* container, gpointer self) {
  // A shape clips drawing only on a native window, so the container gets one of its own.
  gdk_window_ensure_native(gtk_widget_get_window(container));
  // The overlay keeps each overlay child in a window of its own; clicks that reach it through
  // a cut-out belong to the front end below, not to that window.
  GdkWindow* holder = gtk_widget_get_parent_window(container);
  if (holder && holder != gtk_widget_get_window(gtk_widget_get_toplevel(container))) {
    gdk_window_set_pass_through(holder, TRUE);
  }
  (void)static_cast<WebKitHost*>(self)->applyChromeClip();
}

void WebKitHost::containerDestroyed(GtkWidget*, gpointer self) {
  // The shell window went away before the host was closed; its views went with it.
  static_cast<WebKitHost*>(self)->Close();
}

void WebKitHost::emit(const Event& event) {
  if (closed_ || !callback_) {
    return;
  }
  const EventCallback callback = callback_;
  callback(event);
}

void WebKitHost::report(const Tab& tab, const char* type) {
  if (tab.closed) {
    return;
  }
  WebKitWebView* view = tab.view.get();
  Event event;
  event.Type = type;
  event.TabID = tab.id;
  if (const gchar* uri = webkit_web_view_get_uri(view)) {
    event.URL = uri;
  }
  if (const gchar* title = webkit_web_view_get_title(view)) {
    event.Title = title;
  }
  event.Favicon = tab.favicon;
  event.Loading = tab.loading;
  event.Audible = tab.audible;
  event.Muted = tab.muted;
  event.CanGoBack = webkit_web_view_can_go_back(view);
  event.CanGoForward = webkit_web_view_can_go_forward(view);
  event.Error = tab.lastError;
  emit(event);
}

const Tab* WebKitHost::tabShowing(const WebKitWebView* view) const {
  if (closed_) {
    return nullptr;
  }
  for (const auto& [id, tab] : tabs_) {
    if (tab->view.get() == view) {
      return tab.get();
    }
  }
  return nullptr;
}

Result<Tab*> WebKitHost::readyTab(const std::string& id) {
  if (closed_) {
    return Error("browser is closed");
  }
  const auto found = tabs_.find(id);
  if (found == tabs_.end() || found->second->closed) {
    return Error("tab is not ready");
  }
  return found->second.get();
}

GObjectPtr<WebKitWebView> WebKitHost::newView(WebKitWebContext* context) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
  // Machines without a camera or microphone (whole-program tests under a virtual display) can
  // ask for the engine's stand-in devices.
  if (g_getenv("PEMBREL_MOCK_CAPTURE_DEVICES")) {
    webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
  }
  return newPageView(context, settings.get());
}

Status WebKitHost::checkNewTab(const std::string& id) const {
  if (closed_) {
    return Error("browser is closed");
  }
  if (id.empty()) {
    return Error("empty tab ID");
  }
  if (tabs_.contains(id)) {
    return Error("tab already exists");
  }
  return {};
}

Tab& WebKitHost::insertTab(const std::string& id, std::shared_ptr<PrivateSession<Tab>> session,
                           GObjectPtr<WebKitWebView> view) {
  auto tab = std::make_unique<Tab>();
  tab->owner = this;
  tab->id = id;
  tab->self = std::make_shared<Tab*>(tab.get());
  tab->view = std::move(view);
  tab->session = std::move(session);
  if (tab->session) {
    privateSessions<Tab>().join(*tab->session, *tab);
  }
  tab->muted = webkit_web_view_get_is_muted(tab->view.get());
  Tab& inserted = *tab;
  tabs_[id] = std::move(tab);
  GtkWidget* widget = GTK_WIDGET(inserted.view.get());
  gtk_widget_hide(widget);
  gtk_fixed_put(GTK_FIXED(container_.get()), widget, 0, 0);
  installVolumeScript(inserted.view.get());
  if (!inserted.session) {
    addDocumentScript(inserted.view.get(), kStorePageScript);  // private tabs install nothing
  }
  if (auto* extensions = extensions::ExtensionRuntime::of(regular_.get())) {
    extensions->attach(inserted);
  }
  observeTab(inserted);
  downloads_.follow(webkit_web_view_get_context(inserted.view.get()));
  resizeTab(inserted);
  if (active_.empty()) {
    active_ = id;
  }
  showViews();
  return inserted;
}

Status WebKitHost::AddTab(const std::string& id, const std::string& url, bool isPrivate) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (Status fresh = checkNewTab(id); !fresh) {
    return fresh;
  }
  std::shared_ptr<PrivateSession<Tab>> session;
  WebKitWebContext* context = regular_.get();
  if (isPrivate) {
    // Every session, of either kind, is an ephemeral context that keeps nothing on disk, shared
    // by the private tab and the pages it opens; the extensions allowed in private tabs join
    // its views when they are made (ExtensionRuntime::attach).
    session = privateSessions<Tab>().newPrivateSession();
    GObjectPtr<WebKitWebContext>& sessionContext = privateContexts()[session->name];
    sessionContext = newPrivateContext();
    context = sessionContext.get();
  }
  Tab& tab = insertTab(id, std::move(session), newView(context));
  webkit_web_view_load_uri(tab.view.get(), url.empty() ? "about:blank" : url.c_str());
  return {};
}

Status WebKitHost::AddRelatedTab(const std::string& id, const std::string& url,
                                 const std::string& openerID) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * opener, readyTab(openerID));
  GObjectPtr<WebKitWebView> requested;
  const auto pending = std::find_if(popups_.begin(), popups_.end(), [&](const PendingPopup& p) {
    return p.opener == openerID && p.url == url;
  });
  if (pending != popups_.end()) {
    requested = std::move(pending->view);
    popups_.erase(pending);
  }
  if (Status fresh = checkNewTab(id); !fresh) {
    destroyView(std::move(requested));
    return fresh;
  }
  if (requested) {
    // The engine is already loading the page into the requested view.
    Tab& tab = insertTab(id, opener->session, std::move(requested));
    report(tab, "state");
    return {};
  }
  Tab& tab = insertTab(id, opener->session, newRelatedPageView(opener->view.get()));
  webkit_web_view_load_uri(tab.view.get(), url.empty() ? "about:blank" : url.c_str());
  return {};
}

void WebKitHost::queuePopup(const Tab& opener, const std::string& url,
                            GObjectPtr<WebKitWebView> view) {
  popups_.push_back(PendingPopup{opener.id, url, std::move(view)});
  Event event = tabEvent("new-tab", opener.id);
  event.URL = url;
  emit(event);
}

void WebKitHost::dropPopupsOf(const std::string& opener) {
  for (auto popup = popups_.rbegin(); popup != popups_.rend();) {
    if (popup->opener == opener) {
      destroyView(std::move(popup->view));
      popup = std::make_reverse_iterator(popups_.erase(std::next(popup).base()));
    } else {
      ++popup;
    }
  }
}

Status WebKitHost::Navigate(const std::string& id, const std::string& url) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_view_load_uri(tab->view.get(), url.c_str());
  return {};
}

Status WebKitHost::Back(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_view_go_back(tab->view.get());
  return {};
}

Status WebKitHost::Forward(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_view_go_forward(tab->view.get());
  return {};
}

Status WebKitHost::Reload(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  // A page that never loaded has nothing to reload: its load starts again.
  if (!tab->failedURI.empty()) {
    webkit_web_view_load_uri(tab->view.get(), tab->failedURI.c_str());
  } else {
    webkit_web_view_reload(tab->view.get());
  }
  return {};
}

Status WebKitHost::Stop(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  webkit_web_view_stop_loading(tab->view.get());
  tab->loading = false;
  report(*tab, "state");
  return {};
}

Status WebKitHost::Activate(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  active_ = id;
  resizeTab(*tab);
  showViews();
  return {};
}

Status WebKitHost::Focus(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  gtk_widget_grab_focus(GTK_WIDGET(tab->view.get()));
  return {};
}

Status WebKitHost::CloseTab(const std::string& id) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  const auto found = tabs_.find(id);
  if (found == tabs_.end()) {
    return {};
  }
  std::unique_ptr<Tab> tab = std::move(found->second);
  tabs_.erase(found);
  tab->closed = true;
  dropPopupsOf(id);
  unobserveTab(*tab);
  denyQuestions(*tab);
  if (active_ == id) {
    active_.clear();
  }
  // The view goes with the tab; a private session ends with its last tab.
  destroyView(std::move(tab->view));
  leavePrivateSession(*tab);
  showViews();
  return {};
}

void WebKitHost::Close() {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (closed_) {
    return;
  }
  closed_ = true;
  chromeClip_.stopPolling();
  while (!tabs_.empty()) {
    (void)CloseTab(tabs_.begin()->first);
  }
  for (PendingPopup& popup : popups_) {
    destroyView(std::move(popup.view));
  }
  popups_.clear();
  downloads_.release();
  g_signal_handlers_disconnect_by_data(overlay_.get(), this);
  g_signal_handlers_disconnect_by_data(container_.get(), this);
  gtk_widget_destroy(container_.get());
  container_.reset();
}

bool WebKitHost::contentShown() const {
  return visible_ && bounds_.Width > 0 && bounds_.Height > 0;
}

void WebKitHost::showViews() {
  if (!container_) {
    return;
  }
  const bool shown = contentShown();
  // An empty container would only cover the front end (and keep the last page's pixels); so
  // would one whose active view floats in a window of its own.
  const auto active = tabs_.find(active_);
  gtk_widget_set_visible(container_.get(),
                         shown && active != tabs_.end() && !active->second->floatingWindow);
  for (const auto& [id, tab] : tabs_) {
    if (!tab->floatingWindow) {  // a floating view shows in its own window
      gtk_widget_set_visible(GTK_WIDGET(tab->view.get()), shown && id == active_);
    }
  }
}

void WebKitHost::resizeTab(Tab& tab) {
  if (tab.floatingWindow) {
    return;  // it fills its floating window
  }
  // Every view fills the whole container.
  gtk_widget_set_size_request(GTK_WIDGET(tab.view.get()), toPixels(std::max(0.0, bounds_.Width)),
                              toPixels(std::max(0.0, bounds_.Height)));
}

void WebKitHost::SetBounds(const Bounds& bounds) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (closed_ || !std::isfinite(bounds.X) || !std::isfinite(bounds.Y) ||
      !std::isfinite(bounds.Width) || !std::isfinite(bounds.Height)) {
    return;
  }
  bounds_ = bounds;
  gtk_widget_queue_resize(container_.get());
  for (auto& [id, tab] : tabs_) {
    resizeTab(*tab);
  }
  SetVisible(visible_);
}

void WebKitHost::SetVisible(bool visible) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  if (closed_) {
    return;
  }
  visible_ = visible;
  // A failed clip keeps the previous shape; the next change tries again.
  (void)applyChromeClip();
  showViews();
}

Status WebKitHost::MoveTabTo(const std::string& id, Host* destination) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  PEMBREL_TRY(readyTab(id));
  auto* target = dynamic_cast<WebKitHost*>(destination);
  if (!target || target->closed_) {
    return Error("destination window is closed");
  }
  if (target == this) {
    return {};
  }
  if (target->tabs_.contains(id)) {
    return Error("destination already has this tab");
  }
  const auto found = tabs_.find(id);
  landView(*found->second);
  std::unique_ptr<Tab> tab = std::move(found->second);
  tabs_.erase(found);
  if (active_ == id) {
    active_.clear();
  }
  // The tab holds its own reference, so the view survives leaving this container.
  GtkWidget* view = GTK_WIDGET(tab->view.get());
  gtk_widget_hide(view);
  gtk_container_remove(GTK_CONTAINER(container_.get()), view);
  gtk_fixed_put(GTK_FIXED(target->container_.get()), view, 0, 0);
  tab->owner = target;
  target->tabs_[id] = std::move(tab);
  showViews();
  target->downloads_.follow(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)));
  downloads_.moveTab(id, target->downloads_);
  for (auto popup = popups_.begin(); popup != popups_.end();) {
    if (popup->opener == id) {
      target->popups_.push_back(std::move(*popup));
      popup = popups_.erase(popup);
    } else {
      ++popup;
    }
  }
  return target->Activate(id);
}

// The profile's extension runtime, made with the profile's context.
static Result<extensions::ExtensionRuntime*> extensionRuntime(bool closed,
                                                              WebKitWebContext* context) {
  if (closed) {
    return Error("browser is closed");
  }
  extensions::ExtensionRuntime* runtime = extensions::ExtensionRuntime::of(context);
  if (runtime == nullptr) {
    return extensionsUnsupportedError();
  }
  return runtime;
}

Status WebKitHost::AddExtension(const std::filesystem::path& folder,
                                std::function<void(Result<Extension>)> done) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  Result<extensions::ExtensionRuntime*> runtime = extensionRuntime(closed_, regular_.get());
  return runtime ? runtime.value()->add(folder, std::move(done)) : runtime.error();
}

Status WebKitHost::Extensions(std::function<void(Result<std::vector<Extension>>)> done) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  Result<extensions::ExtensionRuntime*> runtime = extensionRuntime(closed_, regular_.get());
  return runtime ? runtime.value()->list(std::move(done)) : runtime.error();
}

Status WebKitHost::RemoveExtension(const std::string& id, std::function<void(Status)> done) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  Result<extensions::ExtensionRuntime*> runtime = extensionRuntime(closed_, regular_.get());
  return runtime ? runtime.value()->remove(id, std::move(done)) : runtime.error();
}

Status WebKitHost::EnableExtension(const std::string& id, bool enabled,
                                   std::function<void(Status)> done) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  Result<extensions::ExtensionRuntime*> runtime = extensionRuntime(closed_, regular_.get());
  return runtime ? runtime.value()->enable(id, enabled, std::move(done)) : runtime.error();
}

void WebKitHost::SetPermissions(const Permissions& permissions) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  // Views read the answers when a page asks, so the new ones apply to every view at once.
  permissions_ = permissions;
}

void WebKitHost::SetShortcuts(std::map<Key, std::string> shortcuts) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  shortcuts_ = std::move(shortcuts);
}

bool WebKitHost::shortcut(const Tab& tab, unsigned code, bool ctrl, bool alt, bool shift) {
  const std::string action = shortcutAction(shortcuts_, Key{code, ctrl, alt, shift}, tab.loading);
  if (action.empty()) {
    return false;
  }
  Event event = tabEvent("shortcut", tab.id);
  event.Action = action;
  emit(event);
  return true;
}

}  // namespace pembrel::browser::gtk
