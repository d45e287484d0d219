#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/try.h"
#include "browser/host.h"
#include "browser/menu_dismissal.h"
#include "browser/private_session.h"
#include "browser/webview2/edge/chromium.h"
#include "browser/win/com_owner.h"

// The engine host on Win32 and WebView2. The shell window gets one child window, the container,
// above the front end's own view; every loaded tab is a WebView2 controller inside it. Chrome
// regions are cut out of the container with a window region, which clips both drawing and input
// so that the front end shows through.
namespace pembrel::browser::win {

class WinHost;

struct Tab {
  WinHost* owner = nullptr;  // changes when the tab moves to another window
  std::string id;
  std::unique_ptr<webview2::Chromium> view;
  bool loading = false;
  std::string lastError;
  bool closed = false;
  bool embedding = false;  // its view is being made; the record must outlive that
  std::string favicon;     // "data:image/png;base64,..." once the page's icon was read
  bool audible = false;
  bool muted = false;
  std::shared_ptr<PrivateSession<Tab>> session;  // private tabs only
  std::shared_ptr<Tab*> self;  // what engine answers that arrive later hold on to (TabRef)

  // A tab exists, is open and its view is ready.
  bool ready() const { return !closed && view && view->Inited(); }
};

// A tab as seen by an engine answer or event that arrives later: it finds the tab and its
// current host, or nothing once the tab has closed.
struct TabRef {
  std::weak_ptr<Tab*> tab;
  std::string id;

  Tab* get() const {
    const std::shared_ptr<Tab*> alive = tab.lock();
    return alive && !(*alive)->closed ? *alive : nullptr;
  }
  WinHost* host() const {
    Tab* found = get();
    return found != nullptr ? found->owner : nullptr;
  }
};

inline TabRef refOf(const Tab& tab) {
  return TabRef{tab.self, tab.id};
}

// An event of `type` about a tab (or about no tab); the other fields are filled by the caller.
inline Event tabEvent(std::string type, std::string tabID = {}) {
  Event event;
  event.Type = std::move(type);
  event.TabID = std::move(tabID);
  return event;
}

// A download started by one of the host's tabs. It stays with the host until the host closes,
// and moves with its tab to another window.
struct NativeDownload {
  WinHost* owner = nullptr;
  ComOwner op;  // ICoreWebView2DownloadOperation
  std::string tabID;
  std::string id;  // "download-" and the start time in nanoseconds
  bool cancelled = false;
  std::int64_t bytesToken = 0;
  std::int64_t stateToken = 0;
};

// A page's new-window request, waiting for the controller to open its tab (AddRelatedTab).
struct NativePopup {
  std::string opener;
  std::string url;
  ComOwner args;      // ICoreWebView2NewWindowRequestedEventArgs
  ComOwner deferral;  // ICoreWebView2Deferral

  // Ends the request; without a new window given, the page gets no window.
  void finish();
};

class WinHost final : public Host {
 public:
  // `container` is the host's child of `parent`, already made; the host owns it from now on.
  WinHost(HWND parent, HWND container, std::filesystem::path dataDir, EventCallback callback);
  ~WinHost() override;
  WinHost(const WinHost&) = delete;
  WinHost& operator=(const WinHost&) = delete;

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

  // Called by the tab's engine events (tab_events.cc) and the other parts of the host.
  void emit(const Event& event);
  // Sends the tab report under `type` ("state", "navigation-committed" or
  // "navigation-completed"), unless the tab closed or its view is not ready.
  void report(const Tab& tab, const char* type);
  // Keeps a page's new-window request for the controller's AddRelatedTab.
  void queuePopup(NativePopup popup) { popups_.push_back(std::move(popup)); }
  // A download started in one of the host's tabs (downloads.cc).
  void downloadStarting(const Tab& tab, webview2::RawCOM args);
  // Sends the "download" event for the download's current state.
  void reportDownload(const NativeDownload& download);
  // A mouse button went down somewhere, at a screen point (menu_hook.cc calls it).
  void noteMenuMouseDown(POINT screen);
  // Re-reads the tab's mute and audio flags; true when both reads worked.
  bool readAudioState(Tab& tab);
  // The chrome timer's tick (chrome_clip.cc).
  void pollChrome();

  HWND container() const { return container_; }
  const std::string& activeTabID() const { return active_; }

 private:
  // Tabs and placement (win_host.cc).
  Result<Tab*> readyTab(const std::string& id);
  Status addTab(const std::string& id, const std::string& url, bool isPrivate,
                std::shared_ptr<PrivateSession<Tab>> session,
                webview2::ICoreWebView2Environment* environment, bool navigate);
  std::unique_ptr<webview2::Chromium> newView() const;
  void installViewCallbacks(Tab& tab);
  Status applySettings(Tab& tab);
  Status navigateTab(Tab& tab, const std::string& url);
  Status command(const std::string& id, int slot);
  void resizeTab(Tab& tab);
  bool contentShown() const;
  double scale() const;
  void dropPopupsOf(const std::string& opener);
  bool shortcut(const Tab& tab, unsigned code);

  // Private sessions (private_profiles.cc).
  void leave(Tab& tab);
  void retire(webview2::Chromium* view);

  // Chrome regions, hover, Ctrl and menu dismissal (chrome_clip.cc, menu_hook.cc).
  void setChromeHover(std::vector<std::string> hovered);
  Status applyChromeClip();
  void stopChromeTimer();
  bool hasPersistentRegion() const;
  bool foreground() const;
  // A screen point in the front end's device-independent client coordinates, when it lies over
  // this window.
  bool toWindowPoint(POINT screen, double& x, double& y) const;
  Status updateMenuMouseHook();
  void stopMenuMouseHook();
  void flushChromeMenuDismiss();

  // Downloads (downloads.cc).
  void releaseDownloads();

  // Extensions (extensions.cc).
  Result<webview2::Chromium*> regularView();
  Result<ComOwner> regularProfile();

  HWND parent_;
  HWND container_;  // null after Close
  std::filesystem::path dataDir_;
  std::filesystem::path downloadDir_;
  std::map<std::string, std::unique_ptr<Tab>> tabs_;
  // Tabs closed while their view was still being made, kept until the making returns.
  std::vector<std::unique_ptr<Tab>> closedWhileEmbedding_;
  std::map<std::string, std::unique_ptr<NativeDownload>> downloads_;
  std::vector<NativePopup> popups_;
  std::string active_;
  Bounds bounds_;
  bool visible_ = true;
  bool closed_ = false;
  EventCallback callback_;

  std::vector<ChromeRegion> chromeRegions_;
  std::vector<std::string> chromeHovered_;
  bool chromeTimer_ = false;
  bool chromeClipped_ = false;
  bool menuHooked_ = false;
  bool ctrlHeld_ = false;
  MenuDismissal menuDismissal_;

  std::unique_ptr<webview2::Chromium> extensionView_;
  Permissions permissions_;
  std::vector<std::unique_ptr<webview2::Chromium>> retiring_;
  std::map<Key, std::string> shortcuts_;
  // What engine answers that may outlive the host hold on to.
  std::shared_ptr<WinHost*> self_ = std::make_shared<WinHost*>(this);
};

using ViewSettings = webview2::ComRef<webview2::ICoreWebView2Settings>;

// Pages never reach the browser's own bridge: web messages and host objects are switched off
// in every view. Gives the view's settings for the rest of its configuration.
Result<ViewSettings> closeBridge(const webview2::Chromium& view);

// Registers the tab's engine events (tab_events.cc).
Status observeTab(Tab& tab);

// Reads the page's icon whenever the engine reports a new one (favicons.cc).
void observeFavicon(Tab& tab);

// The view's engine profile as the interface `iid` (private_profiles.cc).
Result<ComOwner> viewProfile(const webview2::Chromium& view, std::string_view iid);

}  // namespace pembrel::browser::win
