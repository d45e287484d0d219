// The engine events each tab observes beside the view wrapper's own callbacks: page facts, pop-up
// requests, pages that close themselves, the store's install requests, downloads and sound.
#include "browser/store_sentinel.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

constexpr const char* kWebView4 = "{20D02D59-6DF2-42DC-BD06-F98A694B1302}";
constexpr const char* kWebView8 = "{E9632730-6E1E-43AB-B7B8-7B2C9E62E094}";

// The "add_" slot of an ICoreWebView2 event and the identifier of its handler interface.
struct Registration {
  int slot;
  const char* handler;
};

constexpr Registration kSourceChanged{11, "{3C067F9F-5388-4772-8B48-79F7EF1AB37C}"};
constexpr Registration kHistoryChanged{13, "{C79A420C-EFD9-4058-9295-3E8B4BCAB645}"};
constexpr Registration kTitleChanged{46, "{F5F2B923-953E-4042-9F95-F3A118E1AFD4}"};
constexpr Registration kNewWindowRequested{44, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"};
constexpr Registration kWindowCloseRequested{59, "{5C19E9E0-092F-486B-AFFA-CA8231913039}"};
constexpr Registration kNavigationStarting{7, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"};
constexpr Registration kDownloadStarting{75, "{EFEDC989-C396-41CA-83F7-07F845A55724}"};
constexpr Registration kMutedChanged{81, "{57D90347-CD0E-4952-A4A2-7483A2756F08}"};
constexpr Registration kPlayingAudioChanged{85, "{5DEF109A-2F4B-49FA-B7F6-11C39E513328}"};

Status observe(RawCOM target, Registration registration, webview2::NativeCallback callback) {
  Result<std::int64_t> token =
      target.Observe(registration.slot, registration.handler, std::move(callback));
  if (!token) {
    return token.error();
  }
  return {};
}

// A new-window request: the engine opens no window of its own; the controller answers with
// AddRelatedTab, which gives the request the new tab's view.
void newWindowRequested(const TabRef& ref, void* eventArgs) {
  Tab* tab = ref.get();
  if (tab == nullptr || eventArgs == nullptr) {
    return;
  }
  const RawCOM args(eventArgs);
  Result<std::string> address = args.String(3);
  const std::string url = address ? address.value() : "";
  (void)args.Call(6, {Word{1}});
  if (Result<RawCOM> deferral = args.Object(9); deferral && deferral.value()) {
    tab->owner->queuePopup(
        NativePopup{tab->id, url, ComOwner::share(eventArgs), ComOwner(deferral.value())});
  }
  Event event = tabEvent("new-tab", tab->id);
  event.URL = url;
  tab->owner->emit(event);
}

// The store page script asks for an installation by navigating to the sentinel address: the
// navigation never happens, and a user's click on the item shown in the tab is reported.
void storeSentinelCheck(const TabRef& ref, void* eventArgs) {
  Tab* tab = ref.get();
  if (tab == nullptr || eventArgs == nullptr) {
    return;
  }
  const RawCOM args(eventArgs);
  Result<std::string> target = args.String(3);
  if (!target || !isStoreSentinel(target.value())) {
    return;
  }
  (void)args.Call(8, {Word{1}});
  const Result<std::int32_t> userInitiated = args.Int32(4);
  const Result<std::string> current = tab->view->WebView().String(4);
  tab->loading = false;
  tab->owner->report(*tab, "state");
  if (!userInitiated || userInitiated.value() == 0 || tab->session || !current) {
    return;
  }
  const std::string item = storeDetailID(current.value());
  if (!item.empty() && target.value() == std::string(kStoreSentinelPrefix) + item) {
    Event event = tabEvent("store-install", tab->id);
    event.URL = current.value();
    tab->owner->emit(event);
  }
}

void audioChanged(const TabRef& ref) {
  Tab* tab = ref.get();
  if (tab == nullptr || !tab->owner->readAudioState(*tab)) {
    return;
  }
  Event event = tabEvent("audio-state", tab->id);
  event.Audible = tab->audible;
  event.Muted = tab->muted;
  tab->owner->emit(event);
}

}  // namespace

bool WinHost::readAudioState(Tab& tab) {
  if (!tab.ready()) {
    return false;
  }
  Result<ComOwner> webview8 = owned(tab.view->WebView().Query(kWebView8));
  if (!webview8) {
    return false;
  }
  const Result<std::int32_t> muted = webview8.value()->Int32(83);
  const Result<std::int32_t> playing = webview8.value()->Int32(87);
  if (!muted || !playing) {
    return false;
  }
  tab.muted = muted.value() != 0;
  tab.audible = playing.value() != 0;
  return true;
}

Status observeTab(Tab& tab) {
  const RawCOM webview = tab.view->WebView();
  const TabRef ref = refOf(tab);
  const auto sendReport = [ref](const char* type) {
    return [ref, type](Word, void*) {
      if (Tab* found = ref.get()) {
        found->owner->report(*found, type);
      }
    };
  };
  // The engine changes the view's source once a navigation's response is being shown, before its
  // content loads: the point at which the page's process has the page.
  PEMBREL_TRY(observe(webview, kSourceChanged, sendReport("navigation-committed")));
  for (Registration pageFact : {kHistoryChanged, kTitleChanged}) {
    PEMBREL_TRY(observe(webview, pageFact, sendReport("state")));
  }
  PEMBREL_TRY(observe(webview, kNewWindowRequested,
                      [ref](Word, void* args) { newWindowRequested(ref, args); }));
  PEMBREL_TRY(observe(webview, kWindowCloseRequested, [ref](Word, void*) {
    if (Tab* found = ref.get()) {
      found->owner->emit(tabEvent("close-tab", found->id));
    }
  }));
  PEMBREL_TRY(observe(webview, kNavigationStarting,
                      [ref](Word, void* args) { storeSentinelCheck(ref, args); }));

  // A runtime without these interfaces simply gives no downloads or sound reports; a failed
  // download registration is reported after the rest is in place.
  Status downloads;
  if (Result<ComOwner> webview4 = owned(webview.Query(kWebView4))) {
    downloads = observe(*webview4.value(), kDownloadStarting, [ref](Word, void* args) {
      if (Tab* found = ref.get(); found != nullptr && args != nullptr) {
        found->owner->downloadStarting(*found, RawCOM(args));
      }
    });
  }
  observeFavicon(tab);
  if (Result<ComOwner> webview8 = owned(webview.Query(kWebView8))) {
    for (Registration sound : {kMutedChanged, kPlayingAudioChanged}) {
      PEMBREL_TRY(observe(*webview8.value(), sound, [ref](Word, void*) { audioChanged(ref); }));
    }
    (void)tab.owner->readAudioState(tab);
  }
  return downloads;
}

}  // namespace pembrel::browser::win
