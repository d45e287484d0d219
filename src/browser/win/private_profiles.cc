// Private sessions on WebView2: InPrivate profiles, or temporary profiles on disk while
// extensions are allowed in private tabs, thrown away with the session's last tab.
#include "browser/win/private_profiles.h"

#include <filesystem>
#include <map>

#include "browser/win/profile_extensions.h"
#include "browser/win/win_host.h"
#include "browser/win/win_host_module.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

constexpr const char* kWebView13 = "{F75F09A8-667E-4983-88D6-C8773F315E84}";
// Clearing and deleting belong to different versions of the profile interface, so each is queried
// for separately and a runtime may offer just one.
constexpr const char* kProfile2 = "{FA740D4B-5EAE-4344-A8AD-74BE31925397}";
constexpr const char* kProfile8 = "{FBF70C2F-EB1F-4383-85A0-163E92044011}";
constexpr const char* kClearBrowsingDataHandler = "{E9710A06-1D1D-49B2-8234-226F35846AE5}";

// Loads one allowed extension into a session's profile; the identifier stays in the session's
// set only when the engine loaded it.
void addToSession(const std::shared_ptr<PrivateSession<Tab>>& session, const RawCOM& profile,
                  const PrivateExtension& extension, std::function<void()> answered) {
  // Entered before the engine answers, so SetPrivateExtensions does not ask for the same extension
  // again while it is loading.
  session->extensions.insert(extension.ID);
  // A weak reference, so that a pending answer does not keep an ended session alive.
  const std::weak_ptr<PrivateSession<Tab>> weak = session;
  const auto forget = [weak, id = extension.ID] {
    if (const std::shared_ptr<PrivateSession<Tab>> alive = weak.lock()) {
      alive->extensions.erase(id);
    }
  };
  Status asked = addExtensionTo(profile, std::filesystem::path(extension.Folder),
                                [forget, answered](Result<Extension> added) {
                                  if (!added) {
                                    forget();
                                  }
                                  answered();
                                });
  // Relies on addExtensionTo not running the callback when it returns an error. answered has to
  // run once for each extension, or the countdown in installPrivateExtensions goes wrong.
  if (!asked) {
    forget();
    answered();
  }
}

}  // namespace

// Goes from the view to its profile and then to the wanted version of the profile interface. The
// intermediate references are released on return; the caller owns the result.
Result<ComOwner> viewProfile(const webview2::Chromium& view, std::string_view iid) {
  PEMBREL_ASSIGN_OR_RETURN(ComOwner webview13, owned(view.WebView().Query(kWebView13)));
  PEMBREL_ASSIGN_OR_RETURN(ComOwner profile, owned(webview13->Object(105)));
  // A call can succeed and still hand out a null pointer, which must not be queried.
  if (!profile) {
    return Error("WebView2 gave no profile");
  }
  return owned(profile->Query(iid));
}

void installPrivateExtensions(const std::shared_ptr<PrivateSession<Tab>>& session,
                              webview2::Chromium& view, std::function<void()> done) {
  const std::vector<PrivateExtension>& allowed = privateSessions<Tab>().allowedExtensions();
  Result<ComOwner> profile = viewProfile(view, kProfile7);
  // An empty list has to leave here: with no answers to count, done would never be called.
  if (!profile || allowed.empty()) {
    done();
    return;
  }
  // Shared by the copies of answered. With three extensions it goes from 3 to 0 and done runs on
  // the third answer, failed loads included.
  auto remaining = std::make_shared<std::size_t>(allowed.size());
  const auto answered = [remaining, done] {
    if (--*remaining == 0) {
      done();
    }
  };
  // Loops over a copy, so a change of the allowed list during the loop cannot invalidate it.
  for (const PrivateExtension& extension : std::vector<PrivateExtension>(allowed)) {
    addToSession(session, *profile.value(), extension, answered);
  }
}

// Has to run before the view is closed, since the profile is reached through the view. Without the
// interface nothing is deleted.
void deletePrivateProfile(webview2::Chromium& view) {
  if (Result<ComOwner> profile = viewProfile(view, kProfile8)) {
    (void)profile.value()->Call(24);
  }
}

void WinHost::leave(Tab& tab) {
  const bool last = privateSessions<Tab>().leave(*tab.session, tab);
  // Read before the reset, which may drop the last reference to the session.
  const bool temporary = tab.session->temporary;
  tab.session.reset();
  if (!tab.view) {
    return;
  }
  // Other tabs still use the profile, or the view never got far enough to have one to delete.
  if (!last || !tab.view->Inited()) {
    // The tab keeps the closed view: it may still be in the middle of being made.
    tab.view->Close();
    return;
  }
  std::unique_ptr<webview2::Chromium> view = std::move(tab.view);
  // An InPrivate profile needs no clearing first, and a closed host does not wait for an answer.
  if (!temporary || closed_) {
    deletePrivateProfile(*view);
    view->Close();
    return;
  }
  // The profile's data is cleared before it goes; the view waits hidden meanwhile.
  (void)view->Controller()->put_IsVisible(false);
  webview2::Chromium* retiringView = view.get();
  // The list now owns the view, which must stay open until the engine has cleared the data. The
  // plain pointer only serves to find it again.
  retiring_.push_back(std::move(view));
  Result<ComOwner> profile = viewProfile(*retiringView, kProfile2);
  // The answer may come after the host is gone; the weak reference then turns it into nothing.
  const std::weak_ptr<WinHost*> host = self_;
  const auto cleared = [host, retiringView](Word, void*) {
    if (const std::shared_ptr<WinHost*> alive = host.lock()) {
      (*alive)->retire(retiringView);
    }
  };
  // If clearing cannot be started, no answer will come, so the view is retired at once.
  if (!profile || !withCompletion(kClearBrowsingDataHandler, cleared, [&](Word handler) {
        return profile.value()->Call(12, {handler});
      })) {
    retire(retiringView);
  }
}

void WinHost::retire(webview2::Chromium* view) {
  // Only compares addresses and does not follow the pointer, so one whose view is already
  // destroyed does no harm.
  const auto found = std::find_if(
      retiring_.begin(), retiring_.end(),
      [view](const std::unique_ptr<webview2::Chromium>& held) { return held.get() == view; });
  if (found == retiring_.end()) {
    return;  // the host closed meanwhile and retired it already
  }
  std::unique_ptr<webview2::Chromium> retired = std::move(*found);
  // Off the list before the view is closed, so a nested call for the same view finds nothing.
  retiring_.erase(found);
  deletePrivateProfile(*retired);
  retired->Close();
}

// Brings running temporary sessions in line with the new list. With A and B loaded and B and C
// wanted, C is loaded, A is removed and B is left alone.
void WinHostModule::SetPrivateExtensions(std::vector<PrivateExtension> extensions) {
  privateSessions<Tab>().setAllowedExtensions(extensions);
  std::map<std::string, std::string> wanted;
  for (const PrivateExtension& extension : extensions) {
    wanted[extension.ID] = extension.Folder;
  }
  for (const auto& [name, session] : privateSessions<Tab>().sessions()) {
    if (!session->temporary) {
      continue;  // InPrivate profiles never get extensions
    }
    // Any ready tab will do, as a session's tabs share one profile. Without one the profile is out
    // of reach and the session is skipped.
    const auto ready = std::find_if(session->tabs.begin(), session->tabs.end(),
                                    [](const Tab* tab) { return tab->ready(); });
    if (ready == session->tabs.end()) {
      continue;
    }
    Result<ComOwner> profile = viewProfile(*(*ready)->view, kProfile7);
    if (!profile) {
      continue;
    }
    for (const auto& [id, folder] : wanted) {
      if (!session->extensions.contains(id)) {
        addToSession(session, *profile.value(), PrivateExtension{id, folder}, [] {});
      }
    }
    // Loops over a copy because the body erases from the session's own set.
    for (const std::string& id : std::set<std::string>(session->extensions)) {
      if (!wanted.contains(id)) {
        session->extensions.erase(id);
        removeExtensionQuietly(*profile.value(), id);
      }
    }
  }
}

void WinHostModule::CleanPrivateProfiles(const std::filesystem::path& dataDir) {
  std::error_code error;
  // With an error code a missing folder does not throw; the loop below then ends before its first
  // round.
  std::filesystem::directory_iterator entry(dataDir / "WebView2" / "EBWebView", error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    // Kept apart from the loop's error, so a folder that cannot be removed does not stop the
    // others from being cleaned.
    std::error_code ignored;
    if (entry->is_directory(ignored) &&
        isLeftoverPrivateProfile(entry->path().filename().string())) {
      std::filesystem::remove_all(entry->path(), ignored);
    }
  }
}

}  // namespace pembrel::browser::win
