// What the engine host reports about the pages of this window, folded into the state, and the
// events the front end hears about them.
//
// Reports arrive inside the host's engine callbacks. Work that calls back into the host
// (opening, closing or reloading a view) or moves the keyboard focus is queued to run once the
// callback has returned.

#include <algorithm>

#include "app/app.h"
#include "app/data_root.h"
#include "app/favicons.h"
#include "extension/store.h"
#include "model/address.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

// Shortcuts whose front-end view takes the keyboard: the window must have the focus first.
bool takesKeyboard(std::string_view action) {
  for (const std::string_view name :
       {"find", "source", "history", "settings", "downloads", "open-address"}) {
    if (action == name) {
      return true;
    }
  }
  return false;
}

model::Download downloadOf(const browser::Event& event) {
  return model::Download{event.DownloadID, event.URL,   event.Filename, event.Path,
                         event.Received,   event.Total, event.State,    event.Error};
}

}  // namespace

void App::browserEvent(const browser::Event& report) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  // Reports of a closing window are of no use to anyone.
  if (lifecycle_.shuttingDown) {
    return;
  }
  const browser::Event event = report;  // queued work must not depend on the host's record
  const std::string& type = event.Type;

  if (type == "source") {
    const std::string text =
        event.Error.empty() ? event.Text : "Pembrel could not read this page: " + event.Error;
    sourceRequests_.answer(event.TabID, text);
  } else if (type == "new-tab") {
    later([event](App& self) {
      if (self.lifecycle().shuttingDown) {
        return;
      }
      const model::Tab* opener = self.findTab(event.TabID);
      const bool isPrivate = opener && opener->Private;
      // Pages may ask for any address; they get only what the address bar would open. A page
      // that names none (window.open() to fill the window itself) gets a blank page.
      Result<std::string> address =
          model::ResolveAddress(event.URL.empty() ? "about:blank" : event.URL, self.state.Settings);
      if (!address) {
        return;
      }
      self.newRelatedTab(address.value(), isPrivate, event.TabID);
      self.emit();
    });
  } else if (type == "download") {
    model::Download download = downloadOf(event);
    const auto known =
        std::find_if(state.Downloads.begin(), state.Downloads.end(),
                     [&](const model::Download& entry) { return entry.ID == download.ID; });
    if (known != state.Downloads.end()) {
      *known = std::move(download);
    } else {
      state.Downloads.push_back(std::move(download));
    }
    emit();
  } else if (type == "shortcut") {
    later([action = event.Action](App& self) {
      if (self.lifecycle().shuttingDown) {
        return;
      }
      // The front end takes the keyboard itself ("focus-front-end") once its view is open, so
      // that no key typed meanwhile lands in a view that is not there yet.
      if (takesKeyboard(action) && self.window) {
        self.window->focus();
      }
      if (!self.lifecycle().frontEndListening) {
        self.lifecycle().heldShortcuts.push_back(action);
        return;
      }
      self.sendEvent("browser:shortcut", action);
    });
  } else if (type == "close-tab") {
    later([id = event.TabID](App& self) {
      if (self.lifecycle().shuttingDown) {
        return;
      }
      self.closeTab(id, false);
      self.schedulePersist();
      self.emit();
    });
  } else if (type == "ctrl-down" || type == "ctrl-up") {
    sendEvent("browser:ctrl", type == "ctrl-down");
  } else if (type == "audio-state") {
    if (model::Tab* tab = findTab(event.TabID)) {
      tab->Audible = !tab->Unloaded && event.Audible;
      tab->Muted = event.Muted;
      emit();
    }
  } else if (type == "find-result") {
    later([event](App& self) {
      // Only the visible page's search has a find bar to answer.
      if (self.lifecycle().shuttingDown || event.TabID != self.state.ActiveID) {
        return;
      }
      if (self.window) {
        self.window->focus();
        self.keyboardToFrontEnd();
      }
      Json result = Json::object();
      result["tabId"] = event.TabID;
      result["found"] = event.Text == "true";
      result["error"] = event.Error;
      self.sendEvent("browser:find-result", result);
    });
  } else if (type == "chrome-hover") {
    sendEvent("browser:chrome-hover", Json(event.Regions));
  } else if (type == "data-cleared") {
    if (!event.Error.empty()) {
      if (model::Tab* tab = findTab(event.TabID)) {
        tab->Error = event.Error;
      }
      emit();
    } else {
      // The page shows the cleared state only once it loads again.
      later([id = event.TabID](App& self) {
        if (!self.lifecycle().shuttingDown && self.host &&
            self.tabLifecycle().loaded.contains(id)) {
          (void)self.host->Reload(id);
        }
      });
    }
  } else if (type == "permission") {
    permissionAsked(event);
  } else if (type == "menu-dismiss") {
    sendEvent("browser:menu-dismiss", Json());
  } else if (type == "store-install") {
    later([event](App& self) {
      if (self.lifecycle().shuttingDown || event.TabID != self.state.ActiveID || self.isSiteApp()) {
        return;
      }
      if (self.window) {
        self.window->focus();
        self.keyboardToFrontEnd();
      }
      self.sendEvent("browser:store-install", event.URL);
    });
  } else {
    tabReport(event);
  }
}

void App::tabReport(const browser::Event& event) {
  model::Tab* tab = findTab(event.TabID);
  if (!tab) {
    return;
  }
  const bool moved = !event.URL.empty() && event.URL != tab->URL;
  if (moved) {
    tab->URL = event.URL;
  }
  if (!event.Title.empty()) {
    tab->Title = event.Title;
  }
  if (!event.Favicon.empty()) {
    const std::filesystem::path& cache = owner().faviconDir;
    if (event.Favicon != tab->Favicon && !tab->Private && !cache.empty()) {
      backgroundTasks().post([cache, address = tab->URL, favicon = event.Favicon] {
        saveFavicon(cache, address, favicon);
      });
    }
    tab->Favicon = event.Favicon;
  }
  tab->Loading = event.Loading;
  tab->CanGoBack = event.CanGoBack;
  tab->CanGoForward = event.CanGoForward;
  tab->Audible = !tab->Unloaded && event.Audible;
  const bool errorChanged = tab->Error != event.Error;
  tab->Error = event.Error;
  if (errorChanged && event.TabID == state.ActiveID) {
    // The page view makes way for the error panel, or comes back once the page loads again.
    later([](App& self) {
      if (!self.lifecycle().shuttingDown) {
        self.refreshPageVisibility();
      }
    });
  }

  if (event.Type == "navigation-completed") {
    model::RecordVisit(state, Time::now(), model::Tab(*tab));
    syncShared("history");
    schedulePersist();
  }
  // A store page that arrived, or moved to another item, gets the current install state.
  if ((moved || event.Type == "navigation-completed") && !tab->Private && !isSiteApp() &&
      extension::StoreID(tab->URL)) {
    updateStorePage(event.TabID);
  }
  if (event.TabID == state.ActiveID && window) {
    const std::string& title = findTab(event.TabID)->Title;
    window->setTitle(title.empty() ? std::string(kProductName) : title + " \u2014 " + kProductName);
  }
  emit();
}

void App::sendEvent(const std::string& name, const Json& data) {
  if (window && !lifecycle_.shuttingDown) {
    window->emit(name, data);
  }
}

BackgroundQueue& App::backgroundTasks() {
  App& rootApp = owner();
  if (!rootApp.background_) {
    rootApp.background_ = std::make_unique<BackgroundQueue>();
  }
  return *rootApp.background_;
}

}  // namespace pembrel::app
