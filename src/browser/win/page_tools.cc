// Page tools: search, zoom, volume, mute, source, clearing data, scripts, permissions and the
// hand-over of a page's new-window request to its new tab.
#include "base/json.h"
#include "browser/page_tool_rules.h"
#include "browser/volume_script.h"
#include "browser/win/page_permissions.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

constexpr const char* kWebView8 = "{E9632730-6E1E-43AB-B7B8-7B2C9E62E094}";

// The comparison is exact: "Allow" with a capital, or an empty answer, gives the default state.
std::int32_t stateFor(const std::string& answer) {
  if (answer == "allow") {
    return webview2::kPermissionStateAllow;
  }
  if (answer == "deny") {
    return webview2::kPermissionStateDeny;
  }
  return webview2::kPermissionStateDefault;
}

// Runs a script whose answer, if any, is an event about the tab.
Status runForEvent(Tab& tab, const std::string& script,
                   std::function<void(WinHost&, const TabRef&, Result<std::string>)> answer) {
  // The script answers later, when the tab may be gone. The lambda therefore keeps a TabRef and
  // not the Tab pointer, and drops the answer when the reference no longer leads to a host.
  return tab.view->Execute(script, [ref = refOf(tab), answer = std::move(answer)](
                                       const std::string& result, std::optional<Error> error) {
    if (WinHost* host = ref.host()) {
      answer(*host, ref, error ? Result<std::string>(*error) : Result<std::string>(result));
    }
  });
}

}  // namespace

std::map<std::int32_t, std::int32_t> permissionStates(const Permissions& permissions) {
  return {
      {webview2::kPermissionCamera, stateFor(permissions.Camera)},
      {webview2::kPermissionMicrophone, stateFor(permissions.Microphone)},
      {webview2::kPermissionGeolocation, stateFor(permissions.Location)},
  };
}

void WinHost::SetPermissions(const Permissions& permissions) {
  permissions_ = permissions;
  // Replaces the whole answer map of each existing view. Tabs whose view has not been made yet are
  // passed over.
  for (auto& [id, tab] : tabs_) {
    if (tab->view) {
      tab->view->permissions = permissionStates(permissions_);
    }
  }
}

// Has no successful outcome: a tab that is not ready gives the error of readyTab, any other the
// fixed one below, whichever answer was passed.
Status WinHost::AnswerPermission(const std::string& id, bool) {
  PEMBREL_TRY(readyTab(id));
  // WebView2 asks the user itself for anything not answered by the defaults above.
  return Error("This website no longer asks for permission");
}

// The returned Status only tells whether the search was started. What it found, or why it failed,
// arrives as a "find-result" event.
Status WinHost::Find(const std::string& id, const std::string& query, bool backward) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return runForEvent(*tab, findScript(query, backward),
                     [](WinHost& host, const TabRef& ref, Result<std::string> r) {
                       Event event = tabEvent("find-result", ref.id);
                       if (r) {
                         event.Text = r.value();
                       } else {
                         event.Error = r.error().message();
                       }
                       host.emit(event);
                     });
}

Status WinHost::SetZoom(const std::string& id, double factor) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  // Runs before the engine is touched, so a rejected factor leaves the current zoom as it is.
  PEMBREL_TRY(checkZoom(factor));
  return tab->view->Controller()->put_ZoomFactor(factor);
}

Status WinHost::SetVolume(const std::string& id, double volume, bool persist) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  const std::string call = setVolumeCall(volume);
  // Registered scripts add up: after 0.5 and then 0.8, a new document runs both in that order and
  // ends at 0.8.
  if (persist) {
    // Later documents of the view start at this level too; the latest registration runs last.
    tab->view->Init(call);
  }
  // Needed with persist as well, because a registered script does not run in the document already
  // open.
  return tab->view->Execute(call, [](const std::string&, std::optional<Error>) {});
}

Status WinHost::SetMuted(const std::string& id, bool muted) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  // A runtime without this interface ends the call here with the query's error, before any state
  // changes.
  PEMBREL_ASSIGN_OR_RETURN(ComOwner webview8, owned(tab->view->WebView().Query(kWebView8)));
  PEMBREL_TRY(webview8->Call(84, {Word{muted ? 1u : 0u}}));
  // Follows the engine's consent, so a refused call leaves the tab's flag as it was.
  tab->muted = muted;
  return {};
}

Status WinHost::Source(const std::string& id) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return runForEvent(*tab, "document.documentElement.outerHTML",
                     [](WinHost& host, const TabRef& ref, Result<std::string> r) {
                       // Success and failure both go to sourceEvent, so a failed read is reported
                       // too.
                       host.emit(sourceEvent(ref.id, r));
                     });
}

// Without site, the browser cache is cleared, which is not limited to this tab's page. With site,
// the stored data of the origin the tab shows now is cleared. Either way the outcome arrives as a
// "data-cleared" event.
Status WinHost::ClearData(const std::string& id, bool site) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  std::string method = "Network.clearBrowserCache";
  std::string parameters = "{}";
  if (site) {
    PEMBREL_ASSIGN_OR_RETURN(const std::string address, tab->view->WebView().String(4));
    // An address that is not a website's returns here, before any clearing is asked for.
    PEMBREL_ASSIGN_OR_RETURN(const Url url, websiteOf(address));
    method = "Storage.clearDataForOrigin";
    const std::string origin = url.scheme + "://" + url.hostWithPort();
    parameters = dumpJson(Json{{"origin", origin}, {"storageTypes", "all"}});
  }
  return tab->view->CallDevTools(
      method, parameters, [ref = refOf(*tab)](const std::string&, std::optional<Error> error) {
        if (WinHost* host = ref.host()) {
          Event event = tabEvent("data-cleared", ref.id);
          // An empty text means success; the event is sent in both cases.
          event.Error = error ? error->message() : "";
          host->emit(event);
        }
      });
}

// The script's result and errors are dropped; the Status covers only handing it to the view.
// Evaluate is the variant that passes them on.
Status WinHost::JS(const std::string& id, const std::string& script) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return tab->view->Execute(script, [](const std::string&, std::optional<Error>) {});
}

Status WinHost::Evaluate(const std::string& id, const std::string& script,
                         std::function<void(Result<std::string>)> done) {
  // If the tab is not ready, the error is only returned and done is not called.
  PEMBREL_ASSIGN_OR_RETURN(Tab * tab, readyTab(id));
  return tab->view->Execute(
      script, [done = std::move(done)](const std::string& result, std::optional<Error> error) {
        done(error ? Result<std::string>(*error) : Result<std::string>(result));
      });
}

// Opens a tab beside its opener and, if a page asked for it, gives the new view to the waiting
// request. A request taken from popups_ gets finish() exactly once, on failure as well as on
// success.
Status WinHost::AddRelatedTab(const std::string& id, const std::string& url,
                              const std::string& openerID) {
  PEMBREL_ASSIGN_OR_RETURN(Tab * opener, readyTab(openerID));
  std::optional<NativePopup> request;
  for (auto popup = popups_.begin(); popup != popups_.end(); ++popup) {
    // Takes the first request with the same opener and address. Of two equal requests, the second
    // waits for another call.
    if (popup->opener == openerID && popup->url == url) {
      // Moved out before the erase, which destroys the element and invalidates the iterator; the
      // break keeps the loop from using it again.
      request = std::move(*popup);
      popups_.erase(popup);
      break;
    }
  }
  // Pop-ups share the opener's profile and engine environment.
  Status added = addTab(id, url, opener->session != nullptr, opener->session,
                        opener->view->Environment(), !request);
  if (!added) {
    if (request) {
      request->finish();
    }
    return added;
  }
  // No page is waiting for this tab, so there is nothing to hand over.
  if (!request) {
    return {};
  }
  Status handed = Status();
  // Looked up again by ID, because addTab returns only a Status and its success does not prove
  // that the view is ready.
  if (const auto created = tabs_.find(id); created != tabs_.end() && created->second->ready()) {
    handed =
        request->args->Call(4, {reinterpret_cast<Word>(created->second->view->WebView().get())});
  } else {
    handed = Error("tab is not ready");
  }
  // Must come after the new view is handed over: WebView2 takes the target window only until the
  // request is completed.
  request->finish();
  return handed;
}

}  // namespace pembrel::browser::win
