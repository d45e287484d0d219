/*
 * Keeps one window's tabs as WebView2 views inside a container window and turns engine callbacks
 * into events for the controller. Commands look their tab up through readyTab, which refuses
 * closed hosts and unready views, and then call the engine by slot number. Engine callbacks hold a
 * TabRef instead of a tab, so they reach the tab's current host after a move and nothing after a
 * close. Placement and visibility follow from the stored bounds, the visible flag and the active
 * tab. Once the host is closed, no more events are sent.
 */
#include "browser/win/win_host.h"

#include <cmath>

#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "browser/chrome_regions.h"
#include "browser/shortcut_lookup.h"
#include "browser/store_page_script.h"
#include "browser/volume_script.h"
#include "browser/win/page_permissions.h"
#include "browser/win/private_profiles.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;

// Slots of ICoreWebView2 reached by number.
constexpr int kNavigate = 5;

constexpr const char* kProcessFailedText =
    "The page process stopped. Reload this tab to try again.";
constexpr const char* kLoadFailedText = "This page could not be loaded.";
// COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED: the user or the page stopped the load.
constexpr std::int32_t kWebErrorCancelled = 14;

}  // namespace

void NativePopup::finish() {
  // Completing the deferral lets the engine act on the request, so it comes before the references
  // are dropped. With the deferral gone, a second call does nothing.
  if (deferral) {
    (void)deferral->Call(3);
  }
  deferral.reset();
  args.reset();
}

WinHost::WinHost(HWND parent, HWND container, std::filesystem::path dataDir, EventCallback callback)
    : parent_(parent),
      container_(container),
      dataDir_(std::move(dataDir)),
      callback_(std::move(callback)) {}

WinHost::~WinHost() {
  Close();
}

void WinHost::emit(const Event& event) {
  // Close sets the flag before it tears anything down, so events raised by the teardown itself do
  // not reach the controller.
  if (!closed_ && callback_) {
    callback_(event);
  }
}

void WinHost::report(const Tab& tab, const char* type) {
  if (!tab.ready()) {
    return;
  }
  const RawCOM webview = tab.view->WebView();
  Event event = tabEvent(type, tab.id);
  // A failed read leaves its field empty; the report still goes out.
  if (Result<std::string> url = webview.String(4)) {
    event.URL = std::move(url).value();
  }
  if (Result<std::string> title = webview.String(48)) {
    event.Title = std::move(title).value();
  }
  if (Result<std::int32_t> back = webview.Int32(38)) {
    event.CanGoBack = back.value() != 0;
  }
  if (Result<std::int32_t> forward = webview.Int32(39)) {
    event.CanGoForward = forward.value() != 0;
  }
  event.Favicon = tab.favicon;
  event.Loading = tab.loading;
  event.Audible = tab.audible;
  event.Muted = tab.muted;
  event.Error = tab.lastError;
  emit(event);
}

// The pointer is borrowed from `tabs_` and must not be kept: closing the tab ends its life, and
// moving it puts it under another host.
Result<Tab*> WinHost::readyTab(const std::string& id) {
  if (closed_) {
    return Error("browser is closed");
  }
  const auto found = tabs_.find(id);
  if (found == tabs_.end() || !found->second->ready()) {
    return Error("tab is not ready");
  }
  return found->second.get();
}

std::unique_ptr<webview2::Chromium> WinHost::newView() const {
  std::unique_ptr<webview2::Chromium> view = webview2::Chromium::NewChromium();
  view->DataPath = utf8Of(dataDir_ / "WebView2");
  view->AreBrowserExtensionsEnabled = true;
  view->permissions = permissionStates(permissions_);
  return view;
}

Status WinHost::AddTab(const std::string& id, const std::string& url, bool isPrivate) {
  return addTab(id, url, isPrivate, nullptr, nullptr, true);
}

// Builds a tab in a fixed order: record, session, callbacks, embedding, settings, events, scripts,
// first page. A failure up to the event registration takes the tab out again, so the caller can
// retry with the same ID.
Status WinHost::addTab(const std::string& id, const std::string& url, bool isPrivate,
                       std::shared_ptr<PrivateSession<Tab>> session,
                       webview2::ICoreWebView2Environment* environment, bool navigate) {
  if (closed_) {
    return Error("browser is closed");
  }
  if (id.empty()) {
    return Error("empty tab ID");
  }
  if (tabs_.contains(id)) {
    return Error("tab already exists");
  }
  // A session passed in makes the tab private whatever `isPrivate` says; a new session is made
  // just for a private tab that comes without one.
  const bool newSession = !session && isPrivate;
  if (newSession) {
    session = privateSessions<Tab>().newPrivateSession();
  }
  auto owned = std::make_unique<Tab>();
  Tab& tab = *owned;
  tab.owner = this;
  tab.id = id;
  tab.view = newView();
  tab.self = std::make_shared<Tab*>(&tab);
  if (session) {
    tab.session = session;
    // A temporary session does not use the engine's InPrivate mode; its views share an ordinary
    // profile under the session's name, which is deleted afterwards and can hold extensions.
    tab.view->InPrivate = !session->temporary;
    tab.view->PrivateProfileName = session->name;
    privateSessions<Tab>().join(*session, tab);
  }
  tab.view->SharedEnvironment = environment;
  installViewCallbacks(tab);

  // The record goes into the map before embedding so that a CloseTab arriving meanwhile can find
  // it. Moving the pointer does not move the Tab, so `tab` stays valid.
  tabs_[id] = std::move(owned);
  // Embedding runs this thread's messages: the host may be re-entered meanwhile, and the tab
  // closed.
  tab.embedding = true;
  Status embedded = tab.view->EmbedWithError(container_);
  tab.embedding = false;
  if (tab.closed) {
    // CloseTab has already done the closing and parked the record for this function; erasing it
    // here frees it, and `tab` must not be used afterwards.
    std::erase_if(closedWhileEmbedding_,
                  [&tab](const std::unique_ptr<Tab>& closed) { return closed.get() == &tab; });
    return Error(closed_ ? "browser is closed" : "tab is not ready");
  }
  if (!embedded) {
    // This path does not go through CloseTab, so it must set the flag and leave the session
    // itself. The flag makes each TabRef to the tab come back empty.
    tab.closed = true;
    if (tab.session) {
      (void)privateSessions<Tab>().leave(*tab.session, tab);
    }
    tabs_.erase(id);
    return embedded.error();
  }
  if (Status configured = applySettings(tab); !configured) {
    (void)CloseTab(id);
    return configured.error();
  }
  if (Status observed = observeTab(tab); !observed) {
    (void)CloseTab(id);
    return observed.error();
  }
  tab.view->Init(kVolumeScript);
  // Private tabs get no store script, in line with the store check in the tab events, which
  // reports no installation from a tab with a session.
  if (!tab.session) {
    tab.view->Init(kStorePageScript);
  }

  (void)tab.view->Controller()->put_IsVisible(false);
  resizeTab(tab);
  // The first tab of an empty window becomes active by itself; later ones stay hidden until
  // Activate.
  if (active_.empty()) {
    active_ = id;
  }
  if (active_ == id && visible_) {
    (void)tab.view->Controller()->put_IsVisible(true);
  }
  if (!navigate) {
    return {};
  }
  const std::string address = url.empty() ? "about:blank" : url;
  // Just the tab that opened the session waits here; later tabs of the session navigate at once.
  // Success is returned before the page is requested, so a failed navigation is not reported to
  // the caller. The TabRef covers a tab closed or moved while the extensions load.
  if (newSession && session->temporary) {
    // The first page of a temporary profile already sees its extensions.
    installPrivateExtensions(session, *tab.view, [ref = refOf(tab), address] {
      if (Tab* waiting = ref.get()) {
        (void)waiting->owner->navigateTab(*waiting, address);
      }
    });
    return {};
  }
  return navigateTab(tab, address);
}

Status WinHost::navigateTab(Tab& tab, const std::string& url) {
  Result<std::wstring> wide = toWide(url);
  if (!wide) {
    return wide.error();
  }
  return tab.view->WebView().Call(kNavigate,
                                  {reinterpret_cast<webview2::Word>(wide.value().c_str())});
}

// Must run before embedding, since errors can be raised while the view is being made. The
// callbacks capture a TabRef and look up the owner on each call, which is why MoveTabTo need not
// install them again.
void WinHost::installViewCallbacks(Tab& tab) {
  const TabRef ref = refOf(tab);
  tab.view->SetErrorCallback([ref](const pembrel::Error& error) {
    if (Tab* found = ref.get()) {
      found->lastError = error.message();
      found->owner->report(*found, "state");
    }
  });
  tab.view->NavigationStartingCallback = [ref](webview2::ICoreWebView2*) {
    if (Tab* found = ref.get()) {
      found->loading = true;
      // Dropping the old error here keeps a failure of the previous page from showing on the next
      // one.
      found->lastError.clear();
      found->owner->report(*found, "state");
    }
  };
  tab.view->NavigationCompletedCallback =
      [ref](webview2::ICoreWebView2*, webview2::ICoreWebView2NavigationCompletedEventArgs* args) {
        Tab* found = ref.get();
        if (found == nullptr) {
          return;
        }
        found->loading = false;
        (void)found->owner->readAudioState(*found);
        BOOL success = FALSE;
        if (args != nullptr && args->get_IsSuccess(&success) && !success) {
          const Result<std::int32_t> status = RawCOM(args).Int32(4);
          // A cancelled load is no error for the user: status 14 leaves the text empty, while
          // another status, or one that cannot be read, sets it. The report goes out either way.
          if (!status || status.value() != kWebErrorCancelled) {
            found->lastError = kLoadFailedText;
          }
        }
        found->owner->report(*found, "navigation-completed");
      };
  tab.view->ProcessFailedCallback = [ref](webview2::ICoreWebView2*,
                                          webview2::ICoreWebView2ProcessFailedEventArgs*) {
    if (Tab* found = ref.get()) {
      found->loading = false;
      // A dead page process plays nothing, so the flag is cleared without asking the engine.
      found->audible = false;
      found->lastError = kProcessFailedText;
      found->owner->report(*found, "state");
    }
  };
  tab.view->AcceleratorKeyCallback = [ref](std::uint32_t key) {
    Tab* found = ref.get();
    return found != nullptr && found->owner->shortcut(*found, key);
  };
}

Result<ViewSettings> closeBridge(const webview2::Chromium& view) {
  ViewSettings settings;
  auto* webview = static_cast<webview2::ICoreWebView2*>(view.WebView().get());
  PEMBREL_TRY(webview->get_Settings(settings.put()));
  std::vector<pembrel::Error> errors;
  // Both switches are tried even if the first fails, so the joined error names each failure.
  // Either one fails the whole call, and addTab then closes the tab rather than let it load a page
  // with the bridge open.
  for (Status status :
       {settings->put_IsWebMessageEnabled(false), settings->put_AreHostObjectsAllowed(false)}) {
    if (!status) {
      errors.push_back(status.error());
    }
  }
  if (std::optional<pembrel::Error> joined = joinErrors(errors)) {
    return *joined;
  }
  return settings;
}

Status WinHost::applySettings(Tab& tab) {
  // This failure stops the tab; the conveniences set below may fail without consequence.
  PEMBREL_ASSIGN_OR_RETURN(ViewSettings settings, closeBridge(*tab.view));
  (void)settings->put_AreDefaultContextMenusEnabled(true);
  (void)settings->put_AreDevToolsEnabled(true);
  (void)settings->put_IsStatusBarEnabled(true);
  return {};
}

bool WinHost::shortcut(const Tab& tab, unsigned code) {
  // The high bit tells whether the key is down. The low bit is the toggle state and must be masked
  // out: a released key that is toggled on gives 0x0001, which counts as not held.
  const auto held = [](int key) { return (::GetKeyState(key) & 0x8000) != 0; };
  const std::string action = shortcutAction(
      shortcuts_, Key{code, held(VK_CONTROL), held(VK_MENU), held(VK_SHIFT)}, tab.loading);
  if (action.empty()) {
    return false;
  }
  Event event = tabEvent("shortcut", tab.id);
  event.Action = action;
  emit(event);
  return true;
}

void WinHost::SetShortcuts(std::map<Key, std::string> shortcuts) {
  shortcuts_ = std::move(shortcuts);
}

Status WinHost::Navigate(const std::string& id, const std::string& url) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return navigateTab(*tab, url);
}

// Runs an engine method that takes no arguments. Slots count from the start of the COM method
// table, whose first three entries (0 to 2) belong to IUnknown, so slot 5 is the interface's own
// third method.
Status WinHost::command(const std::string& id, int slot) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return tab->view->WebView().Call(slot);
}

Status WinHost::Back(const std::string& id) {
  return command(id, 40);
}

Status WinHost::Forward(const std::string& id) {
  return command(id, 41);
}

Status WinHost::Reload(const std::string& id) {
  return command(id, 31);
}

Status WinHost::DevTools(const std::string& id) {
  return command(id, 51);
}

Status WinHost::Stop(const std::string& id) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  Status stopped = tab->view->WebView().Call(43);
  // The state is updated at once instead of waiting for the engine to report the end of the
  // navigation.
  tab->loading = false;
  report(*tab, "state");
  return stopped;
}

Status WinHost::Activate(const std::string& id) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  for (auto& [otherID, other] : tabs_) {
    if (otherID != id && other->ready()) {
      (void)other->view->Controller()->put_IsVisible(false);
    }
  }
  active_ = id;
  // Tabs are resized before they are shown, so the page does not appear at an old size. If the
  // window has no visible content area, the tab stays hidden and SetVisible shows it later through
  // `active_`.
  resizeTab(*tab);
  if (contentShown()) {
    (void)tab->view->Controller()->put_IsVisible(true);
  }
  return {};
}

Status WinHost::Focus(const std::string& id) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  tab->view->Focus();
  return {};
}

void WinHost::dropPopupsOf(const std::string& opener) {
  for (auto popup = popups_.rbegin(); popup != popups_.rend();) {
    if (popup->opener == opener) {
      popup->finish();
      // A reverse iterator's base lies one element further on, so the step by next is needed to
      // erase the right one. With A, B, C and a match on B, erase returns C, and the reverse
      // iterator made from it continues at A.
      popup = decltype(popup)(popups_.erase(std::next(popup).base()));
    } else {
      ++popup;
    }
  }
}

Status WinHost::CloseTab(const std::string& id) {
  const auto found = tabs_.find(id);
  if (found == tabs_.end()) {
    // Closing an unknown or already closed tab counts as success.
    return {};
  }
  std::unique_ptr<Tab> tab = std::move(found->second);
  tabs_.erase(found);
  tab->closed = true;
  dropPopupsOf(id);
  if (tab->session) {
    // A private tab's view is handed to the session handling, because the profile may have to be
    // deleted through it; an ordinary view can be closed straight away.
    leave(*tab);
  } else if (tab->view) {
    tab->view->Close();
  }
  if (active_ == id) {
    active_.clear();
  }
  // addTab is still inside EmbedWithError with a reference to this record, so it is parked until
  // addTab erases it.
  if (tab->embedding) {
    closedWhileEmbedding_.push_back(std::move(tab));
  }
  return {};
}

void WinHost::Close() {
  if (closed_) {
    return;
  }
  // Set first, so that a repeated call, such as the destructor's after an explicit Close, returns
  // early.
  closed_ = true;
  stopChromeTimer();
  stopMenuMouseHook();
  while (!tabs_.empty()) {
    (void)CloseTab(tabs_.begin()->first);
  }
  for (std::unique_ptr<webview2::Chromium>& view : retiring_) {
    // The profile is reached through its view, so it must be deleted while the view is still open.
    deletePrivateProfile(*view);
    view->Close();
  }
  retiring_.clear();
  if (extensionView_) {
    extensionView_->Close();
    extensionView_.reset();
  }
  releaseDownloads();
  if (container_ != nullptr) {
    ::DestroyWindow(container_);
    container_ = nullptr;
  }
}

double WinHost::scale() const {
  const UINT dpi = ::GetDpiForWindow(parent_);
  // Windows counts 96 DPI as 100 %, so 144 gives 1.5. A DPI of 0 means the window is not valid,
  // and 1.0 keeps the sizes usable.
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

bool WinHost::contentShown() const {
  return visible_ && bounds_.Width > 0 && bounds_.Height > 0;
}

void WinHost::resizeTab(Tab& tab) {
  if (!tab.ready()) {
    return;
  }
  const double s = scale();
  // The view fills the container, so its origin is 0, 0 and just the size matters: bounds of 800
  // by 600 at scale 1.5 give 1200 by 900 pixels. Negative sizes become 0.
  const RECT rect{0, 0, toPixels(std::max(0.0, bounds_.Width) * s),
                  toPixels(std::max(0.0, bounds_.Height) * s)};
  (void)tab.view->Controller()->put_Bounds(rect);
  (void)tab.view->NotifyParentWindowPositionChanged();
}

void WinHost::SetBounds(const Bounds& bounds) {
  // One infinite or NaN value rejects the whole call and leaves the earlier bounds in force.
  if (closed_ || !std::isfinite(bounds.X) || !std::isfinite(bounds.Y) ||
      !std::isfinite(bounds.Width) || !std::isfinite(bounds.Height)) {
    return;
  }
  bounds_ = bounds;
  const double s = scale();
  ::SetWindowPos(container_, HWND_TOP, toPixels(bounds.X * s), toPixels(bounds.Y * s),
                 toPixels(std::max(0.0, bounds.Width) * s),
                 toPixels(std::max(0.0, bounds.Height) * s), SWP_NOACTIVATE);
  for (auto& [id, tab] : tabs_) {
    resizeTab(*tab);
  }
  // A new size can change whether there is anything to show, for example when the width goes from
  // 0 to 800, so visibility is worked out again from the unchanged flag.
  SetVisible(visible_);
}

void WinHost::SetVisible(bool visible) {
  if (closed_) {
    return;
  }
  // The wish is stored even when the bounds are empty, so the content appears once SetBounds gives
  // it an area.
  visible_ = visible;
  (void)applyChromeClip();  // a failure keeps the previous region; the next change tries again
  const bool shown = contentShown();
  ::ShowWindow(container_, shown ? SW_SHOW : SW_HIDE);
  for (auto& [id, tab] : tabs_) {
    if (tab->ready()) {
      (void)tab->view->Controller()->put_IsVisible(shown && id == active_);
    }
  }
}

Status WinHost::MoveTabTo(const std::string& id, Host* destination) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  auto* target = dynamic_cast<WinHost*>(destination);
  // A null destination, or a host of another kind, also fails the cast and gets this answer.
  if (target == nullptr || target->closed_) {
    return Error("destination window is closed");
  }
  if (target == this) {
    return {};
  }
  if (target->tabs_.contains(id)) {
    return Error("destination already has this tab");
  }
  // The view moves before any record does, so if this fails the tab is still whole in this window.
  PEMBREL_TRY(tab->view->Reparent(target->container_));
  (void)tab->view->Controller()->put_IsVisible(false);
  const auto entry = tabs_.find(id);
  std::unique_ptr<Tab> moving = std::move(entry->second);
  tabs_.erase(entry);
  if (active_ == id) {
    active_.clear();
  }
  moving->owner = target;
  target->tabs_[id] = std::move(moving);
  for (auto download = downloads_.begin(); download != downloads_.end();) {
    if (download->second->tabID == id) {
      // Downloads and waiting pop-up requests follow the tab, so that their later events and
      // answers are handled by the window that now holds it.
      download->second->owner = target;
      target->downloads_[download->first] = std::move(download->second);
      download = downloads_.erase(download);
    } else {
      ++download;
    }
  }
  std::vector<NativePopup> moved;
  for (auto popup = popups_.rbegin(); popup != popups_.rend();) {
    if (popup->opener == id) {
      moved.push_back(std::move(*popup));
      popup = decltype(popup)(popups_.erase(std::next(popup).base()));
    } else {
      ++popup;
    }
  }
  for (NativePopup& popup : moved) {
    target->popups_.push_back(std::move(popup));
  }
  return target->Activate(id);
}

}  // namespace pembrel::browser::win
