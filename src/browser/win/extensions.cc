// Extension operations of the regular profile, shared by the ordinary tabs of every window.
#include "browser/extension_errors.h"
#include "browser/win/profile_extensions.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;

// Finds the extension `id` in the profile and applies `action` to it; every failure, the
// extension missing included, reaches `done`.
Status changeExtension(const RawCOM& profile, const std::string& id,
                       std::function<Status(const RawCOM&, std::function<void(Status)>)> action,
                       std::function<void(Status)> done) {
  // The lookup is asynchronous, so id, action and done are copied into the callbacks rather than
  // referenced.
  return eachExtensionIn(
      profile,
      [id, action, done](const std::vector<RawCOM>& extensions) -> Status {
        for (const RawCOM& extension : extensions) {
          // An extension whose ID cannot be read is passed over like one with another ID.
          if (Result<std::string> found = extension.String(3); found && found.value() == id) {
            // From here the action owns the answer: it gets done and calls it when the engine has
            // finished.
            return action(extension, done);
          }
        }
        return extensionNotLoadedError();
      },
      [done](const Error& error) { done(error); });
}

}  // namespace

// Finds a view through which the regular profile can be reached: first a ready ordinary tab, then
// the hidden view of an earlier call, and last a new hidden view. The pointer is borrowed; the tab
// or extensionView_ keeps ownership.
Result<webview2::Chromium*> WinHost::regularView() {
  if (closed_) {
    return Error("browser is closed");
  }
  for (auto& [id, tab] : tabs_) {
    // A tab with a session is private and would lead to that session's profile instead.
    if (!tab->session && tab->ready()) {
      return tab->view.get();
    }
  }
  if (extensionView_) {
    return extensionView_.get();
  }
  std::unique_ptr<webview2::Chromium> view = newView();
  PEMBREL_TRY(view->EmbedWithError(container_));
  // Checked again because the host may close while the view is being embedded. Nothing else holds
  // the new view yet, so it is closed here.
  if (closed_) {
    view->Close();
    return Error("browser is closed");
  }
  (void)view->Controller()->put_IsVisible(false);
  if (Result<ViewSettings> settings = closeBridge(*view); !settings) {
    view->Close();
    return settings.error();
  }
  // Stored only after every step has succeeded, so a failed attempt leaves nothing behind and the
  // next call starts afresh.
  extensionView_ = std::move(view);
  return extensionView_.get();
}

Result<ComOwner> WinHost::regularProfile() {
  PEMBREL_ASSIGN_OR_RETURN(webview2::Chromium * view, regularView());
  Result<ComOwner> profile = viewProfile(*view, kProfile7);
  if (!profile) {
    return Error::wrap("extensions require a newer WebView2 Runtime: %w", profile.error());
  }
  return profile;
}

// When the profile cannot be reached, the error is returned and done is not called, so a caller
// has to handle both ways. The other three operations below do the same.
Status WinHost::AddExtension(const std::filesystem::path& folder,
                             std::function<void(Result<Extension>)> done) {
  PEMBREL_ASSIGN_OR_RETURN(ComOwner profile, regularProfile());
  return addExtensionTo(*profile, folder, std::move(done));
}

Status WinHost::Extensions(std::function<void(Result<std::vector<Extension>>)> done) {
  PEMBREL_ASSIGN_OR_RETURN(ComOwner profile, regularProfile());
  // Both callbacks carry their own copy of done, one for the list and one for a failure.
  return eachExtensionIn(
      *profile,
      [done](const std::vector<RawCOM>& extensions) -> Status {
        std::vector<Extension> described;
        for (const RawCOM& extension : extensions) {
          // An extension that cannot be described is left out and the rest are still delivered;
          // with none at all, done gets an empty list, not an error.
          if (Result<Extension> one = describeExtension(extension)) {
            described.push_back(std::move(one).value());
          }
        }
        done(std::move(described));
        return {};
      },
      [done](const Error& error) { done(error); });
}

Status WinHost::RemoveExtension(const std::string& id, std::function<void(Status)> done) {
  PEMBREL_ASSIGN_OR_RETURN(ComOwner profile, regularProfile());
  return changeExtension(*profile, id, removeExtension, std::move(done));
}

Status WinHost::EnableExtension(const std::string& id, bool enabled,
                                std::function<void(Status)> done) {
  PEMBREL_ASSIGN_OR_RETURN(ComOwner profile, regularProfile());
  // changeExtension passes an action only the extension and the answer, so the lambda adds the
  // enabled flag. RemoveExtension needs no such wrapper.
  return changeExtension(
      *profile, id,
      [enabled](const RawCOM& extension, std::function<void(Status)> answer) {
        return enableExtension(extension, enabled, std::move(answer));
      },
      std::move(done));
}

}  // namespace pembrel::browser::win
