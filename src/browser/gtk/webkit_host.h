#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "base/thread_checker.h"
#include "browser/gtk/chrome_clip.h"
#include "browser/gtk/downloads.h"
#include "browser/gtk/floating_video.h"
#include "browser/host.h"
#include "browser/private_session.h"

// The engine host on WebKitGTK. The shell window's child is a GtkOverlay whose main child is the
// front end's view; the host adds one container to that overlay, placed over the content
// rectangle, and every loaded tab is a WebKitWebView inside it. The container's window is native
// so that the chrome regions can be cut out of it with a shape, which clips both drawing and
// input and lets the front end show through.
namespace pembrel::browser::gtk {

class WebKitHost;

// A page's permission request that waits for the user's answer.
struct PermissionQuestion {
  GObjectPtr<WebKitPermissionRequest> request;
  std::string kind;  // "camera", "microphone", "camera-microphone", "location", "notifications"
  std::string url;   // the page that asked
};

struct Tab {
  WebKitHost* owner = nullptr;  // changes when the tab moves to another window
  std::string id;
  GObjectPtr<WebKitWebView> view;
  bool loading = false;
  std::string lastError;
  std::string failedURI;  // the address whose load failed last, until the next load starts
  bool closed = false;
  std::string favicon;  // "data:image/png;base64,..." once the page's icon was read
  bool audible = false;
  bool muted = false;
  std::shared_ptr<PrivateSession<Tab>> session;  // private tabs only
  std::set<guint16> keysDown;  // hardware keys held in the view, to tell auto-repeats apart
  std::shared_ptr<Tab*> self;  // what answers that arrive later hold on to (TabWeakRef)
  std::deque<PermissionQuestion> questions;  // asked of the user, oldest first
  bool floatAsked = false;                   // the page asked for its next full screen to float
  ToplevelPtr floatingWindow;                // where the view shows while its video floats
};

// A tab as seen by an answer that arrives later (a script result, cleared data): it finds the
// tab's current host, or nothing once the tab has closed.
struct TabWeakRef {
  std::weak_ptr<Tab*> tab;
  std::string id;

  WebKitHost* host() const {
    const std::shared_ptr<Tab*> alive = tab.lock();
    return alive && !(*alive)->closed ? (*alive)->owner : nullptr;
  }
};

// An event of `type` about a tab (or about no tab); the other fields are filled by the caller.
inline Event tabEvent(std::string type, std::string tabID = {}) {
  Event event;
  event.Type = std::move(type);
  event.TabID = std::move(tabID);
  return event;
}

inline TabWeakRef weakRef(const Tab& tab) {
  return TabWeakRef{tab.self, tab.id};
}

// A page's new-window request: the related view the engine loads the page into, waiting for
// the controller to adopt it as a tab (AddRelatedTab) or to drop it.
struct PendingPopup {
  std::string opener;
  std::string url;
  GObjectPtr<WebKitWebView> view;
};

class WebKitHost final : public Host {
 public:
  // `parent` is the shell window whose child is the GtkOverlay described above; `regular` is the
  // engine context of ordinary tabs, shared by every window of the profile.
  static Result<std::unique_ptr<WebKitHost>> create(GtkWindow* parent,
                                                    GObjectPtr<WebKitWebContext> regular,
                                                    EventCallback callback);
  ~WebKitHost() override;

  WebKitHost(const WebKitHost&) = delete;
  WebKitHost& operator=(const WebKitHost&) = delete;

  Status AddTab(const std::string& id, const std::string& url, bool isPrivate) override;
  Status Navigate(const std::string& id, const std::string& url) override;
  Status Back(const std::string& id) override;
  Status Forward(const std::string& id) override;
  Status Reload(const std::string& id) override;
  Status Stop(const std::string& id) override;
  Status Activate(const std::string& id) override;
  Status Focus(const std::string& id) override;
  Status CloseTab(const std::string& id) override;
  void Close() override;
  void SetBounds(const Bounds& bounds) override;
  void SetVisible(bool visible) override;
  Status MoveTabTo(const std::string& id, Host* destination) override;

  Status SetChromeRegions(const std::vector<ChromeRegion>& regions) override;

  Status SetDownloadDirectory(const std::string& folder) override;
  Status CancelDownload(const std::string& downloadID) override;

  Status AddExtension(const std::filesystem::path& folder,
                      std::function<void(Result<Extension>)> done) override;
  Status Extensions(std::function<void(Result<std::vector<Extension>>)> done) override;
  Status RemoveExtension(const std::string& id, std::function<void(Status)> done) override;
  Status EnableExtension(const std::string& id, bool enabled,
                         std::function<void(Status)> done) override;

  Status Find(const std::string& id, const std::string& query, bool backward) override;
  Status SetZoom(const std::string& id, double factor) override;
  Status SetVolume(const std::string& id, double volume, bool persist) override;
  Status SetMuted(const std::string& id, bool muted) override;
  Status Source(const std::string& id) override;
  Status ClearData(const std::string& id, bool site) override;
  Status DevTools(const std::string& id) override;
  Status JS(const std::string& id, const std::string& script) override;
  Status Evaluate(const std::string& id, const std::string& script,
                  std::function<void(Result<std::string>)> done) override;
  void SetPermissions(const Permissions& permissions) override;
  Status AnswerPermission(const std::string& id, bool allow) override;
  Status AddRelatedTab(const std::string& id, const std::string& url,
                       const std::string& openerID) override;

  void SetShortcuts(std::map<Key, std::string> shortcuts) override;

  // Called by the tab's signal handlers (tab_signals.cc).
  void emit(const Event& event);
  // Sends the tab report under `type` ("state" or "navigation-completed"), unless the tab closed.
  void report(const Tab& tab, const char* type);
  // A page asked for a new window: keeps `view` waiting for its tab, then tells the controller.
  void queuePopup(const Tab& opener, const std::string& url, GObjectPtr<WebKitWebView> view);
  // A key went down in a page view (not an auto-repeat): true when it was a bound shortcut.
  bool shortcut(const Tab& tab, unsigned code, bool ctrl, bool alt, bool shift);
  // Sends the "download" event for the download's current state.
  void reportDownload(const NativeDownload& download);
  // The folder chosen for downloads; empty for the engine's default (the user's Downloads).
  const std::filesystem::path& downloadDirectory() const { return downloads_.directory(); }
  // The tab whose view `view` is; none when it is no tab of this host or the host closed.
  const Tab* tabShowing(const WebKitWebView* view) const;
  // A mouse button went down in a page view, at a point in root-window coordinates.
  void noteMenuMouseDown(double rootX, double rootY);
  // The tab's view goes into a floating window of its own, or comes back into the container
  // (floating_video.cc).
  void floatView(Tab& tab);
  void landView(Tab& tab);
  const Permissions& permissions() const { return permissions_; }
  // The tab the window shows, empty when none.
  const std::string& activeTabID() const { return active_; }

 private:
  WebKitHost(GtkWindow* parent, GtkOverlay* overlay, GObjectPtr<WebKitWebContext> regular,
             EventCallback callback);

  // Tabs and placement (webkit_host.cc).
  Result<Tab*> readyTab(const std::string& id);
  Status checkNewTab(const std::string& id) const;
  // Enters a tab for `view` (into `session` for a private tab) and puts the view into the
  // container, hidden unless it is active.
  Tab& insertTab(const std::string& id, std::shared_ptr<PrivateSession<Tab>> session,
                 GObjectPtr<WebKitWebView> view);
  GObjectPtr<WebKitWebView> newView(WebKitWebContext* context);
  void showViews();
  bool contentShown() const;
  void resizeTab(Tab& tab);
  void dropPopupsOf(const std::string& opener);
  static gboolean placeContainer(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                 gpointer self);
  static void containerRealized(GtkWidget* container, gpointer self);
  static void containerDestroyed(GtkWidget* container, gpointer self);

  // Following the pointer and Ctrl over the chrome regions (chrome_pointer.cc).
  static gboolean chromeTick(gpointer self);
  void pollChrome();
  void setChromeHover(std::vector<std::string> hovered);
  // Cuts the chrome regions out of the container as it is placed and shown now.
  Status applyChromeClip();
  bool foreground() const;
  // The point in the front end's (device-independent) coordinates, from root coordinates.
  bool toWindowPoint(double rootX, double rootY, double& x, double& y) const;

  // The user-interface thread, the only one on which the host's operations run.
  ThreadChecker uiThread_;
  GObjectPtr<GtkWindow> parent_;
  GObjectPtr<GtkOverlay> overlay_;
  GObjectPtr<GtkWidget> container_;  // empty after Close
  GObjectPtr<WebKitWebContext> regular_;
  std::map<std::string, std::unique_ptr<Tab>> tabs_;
  std::vector<PendingPopup> popups_;
  Downloads downloads_{*this};
  std::string active_;
  Bounds bounds_;
  bool visible_ = true;
  bool closed_ = false;
  EventCallback callback_;

  ChromeClip chromeClip_;

  Permissions permissions_;
  std::map<Key, std::string> shortcuts_;
};

// Connects the engine's signals of a tab's view to its host (tab_signals.cc).
void observeTab(Tab& tab);
// Disconnects them again, before the view is closed or handed on.
void unobserveTab(Tab& tab);

}  // namespace pembrel::browser::gtk
