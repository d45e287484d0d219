// Several windows: finding the calling window, opening windows, keeping the shared parts of the
// state (settings, history, saved links, pinned tabs) in step, moving a tab to a new window,
// and the front end's geometry reports.

#include <algorithm>
#include <set>

#include "app/app.h"
#include "app/host_setup.h"
#include "app/window_options.h"
#include "browser/chrome_regions.h"
#include "model/address.h"
#include "model/operations.h"

namespace pembrel::app {

namespace {

// A tab copied into another window starts without a view.
model::Tab asUnloaded(model::Tab tab) {
  // `tab` is a copy, so the caller's tab keeps its flags.
  tab.Unloaded = true;
  tab.Loading = false;
  tab.Audible = false;
  return tab;
}

// A private pinned tab is not shared: newWindow and copyPinnedTabsFrom never copy it to another
// window.
bool isSharedPin(const model::Tab& tab) {
  return tab.Pinned && !tab.Private;
}

enum class Shared { None, Settings, History, Saved, Pins };

// Maps a command name to the part of the state it changes. "history" and "saved" match anywhere in
// the name, so a new command containing either word is synchronised without being listed here; the
// other names must match exactly.
Shared sharedPart(std::string_view what) {
  if (what == "settings") {
    return Shared::Settings;
  }
  if (what.find("history") != std::string_view::npos) {
    return Shared::History;
  }
  if (what.find("saved") != std::string_view::npos || what == "save-link" || what == "new-folder") {
    return Shared::Saved;
  }
  if (what == "pin-tab" || what == "remove-pin" || what == "reorder-tabs") {
    return Shared::Pins;
  }
  return Shared::None;
}

}  // namespace

// The root's own `root` pointer is null, so the root returns itself.
App& App::owner() {
  return windowList_.root ? *windowList_.root : *this;
}

// Finds the window a front-end call came from. An empty or unknown window ID falls back to the
// controller that received the call.
App& App::target(const shell::CallContext& context) {
  for (App* open : owner().windowList().windows) {
    if (!context.windowID.empty() && open->windowID == context.windowID) {
      return *open;
    }
  }
  return *this;
}

// Builds the new window's state first, from this window's shared parts and, if given, a stored
// session; then creates a controller around it and registers that with the root, even when a later
// window makes the call.
App& App::newWindow(const std::optional<model::WindowSession>& session) {
  App& rootApp = owner();
  model::State fresh = model::Empty();
  fresh.Settings = state.Settings;
  fresh.History = state.History;
  fresh.Saved = state.Saved;
  fresh.Extensions = state.Extensions;
  fresh.Installing = state.Installing;
  fresh.Shortcuts = state.Shortcuts;
  fresh.UpdateReady = state.UpdateReady;
  for (const model::Tab& tab : state.Tabs) {
    if (isSharedPin(tab)) {
      fresh.Tabs.push_back(asUnloaded(tab));
    }
  }
  if (session) {
    for (const model::Tab& tab : session->Tabs) {
      // Shared pins were already copied from this window, so the session's pinned tabs would be
      // duplicates. Private tabs and addresses that don't resolve are dropped as well.
      if (tab.Private || tab.Pinned || !model::ResolveAddress(tab.URL, fresh.Settings)) {
        continue;
      }
      model::Tab reopened = asUnloaded(tab);
      reopened.Volume = model::RestoredVolume(tab);
      fresh.Tabs.push_back(std::move(reopened));
    }
    fresh.ActiveID = session->ActiveID;
    // Sizes under the 600 x 400 window minimum are ignored, and the size copied from this window
    // stays.
    if (session->Width > 599) {
      fresh.Settings.WindowWidth = session->Width;
    }
    if (session->Height > 399) {
      fresh.Settings.WindowHeight = session->Height;
    }
    fresh.Settings.WindowMaximized = session->Maximized;
  } else {
    fresh.Settings.WindowMaximized = false;
  }
  // Without a session the window opens on a blank tab, even when pins were copied. With one, a
  // blank tab is added only if no tab is left.
  if (fresh.Tabs.empty() || !session) {
    model::Tab blank = model::NewTab("", false);
    fresh.ActiveID = blank.ID;
    fresh.Tabs.push_back(std::move(blank));
  }
  // The session's active tab may have been filtered out above; the first tab then takes over. The
  // list is never empty here.
  if (model::Index(fresh, fresh.ActiveID) < 0) {
    fresh.ActiveID = fresh.Tabs.front().ID;
  }

  auto created = std::make_shared<App>(rootApp.app, rootApp.hosts, rootApp.store,
                                       rootApp.profileDir, std::move(fresh));
  // Without this link owner() would take the new controller for a root with its own window list.
  created->windowList().root = &rootApp;
  created->faviconDir = rootApp.faviconDir;
  created->pageArea_.insets = rootApp.pageArea_.insets;
  created->pageArea_.insetsStored = rootApp.pageArea_.insetsStored;
  shell::WindowOptions options = browserWindowOptions(created->state.Settings, "Pembrel");
  options.name = "Pembrel-" + model::ID();
  options.width = created->state.Settings.WindowWidth;
  options.height = created->state.Settings.WindowHeight;
  created->window = &app->createWindow(options);
  // The root's list keeps the controller alive once the local pointer is gone, and the returned
  // reference relies on that.
  rootApp.windowList().children.push_back(created);
  created->bindWindow();
  return *created;
}

// Copies the whole changed part from this window over the other windows' copies, so the window
// that changed it last wins. Names that sharedPart doesn't map do nothing.
void App::syncShared(std::string_view what) {
  const Shared part = sharedPart(what);
  if (isSiteApp() || part == Shared::None) {
    return;
  }
  for (App* other : owner().windowList().windows) {
    if (other == this || other->lifecycle().shuttingDown || other->isSiteApp()) {
      continue;
    }
    switch (part) {
      case Shared::Settings: {
        // Size and maximised state belong to each window, so the other window's own values are put
        // back before the settings are replaced.
        model::Settings settings = state.Settings;
        settings.WindowWidth = other->state.Settings.WindowWidth;
        settings.WindowHeight = other->state.Settings.WindowHeight;
        settings.WindowMaximized = other->state.Settings.WindowMaximized;
        other->state.Settings = std::move(settings);
        if (other->window) {
          // Replacing the settings only changes the stored values; the open window and its host
          // have to be told separately.
          other->window->setAlwaysOnTop(state.Settings.AlwaysOnTop);
        }
        if (other->host) {
          (void)other->host->SetDownloadDirectory(state.Settings.DownloadDirectory);
          other->host->SetPermissions(permissions(state.Settings));
        }
        break;
      }
      case Shared::History:
        other->state.History = state.History;
        break;
      case Shared::Saved:
        other->state.Saved = state.Saved;
        break;
      case Shared::Pins:
        other->copyPinnedTabsFrom(*this);
        break;
      case Shared::None:
        break;
    }
    other->emit();
  }
}

// Rebuilds the tab list as the source's shared pins in their order, then this window's unpinned
// tabs. If the source pins A and B, and this window has B, a pinned C and an unpinned D, the
// result is A (unloaded), B as it was here, and D; C is closed.
void App::copyPinnedTabsFrom(const App& source) {
  // Built aside because `own` points into state.Tabs, which must not change during the loops.
  std::vector<model::Tab> tabs;
  std::set<std::string> pinnedIDs;
  for (const model::Tab& pin : source.state.Tabs) {
    if (!isSharedPin(pin)) {
      continue;
    }
    pinnedIDs.insert(pin.ID);
    const model::Tab* own = findTab(pin.ID);
    tabs.push_back(own ? *own : asUnloaded(pin));
  }
  for (const model::Tab& tab : state.Tabs) {
    if (pinnedIDs.contains(tab.ID)) {
      continue;
    }
    if (!tab.Pinned) {
      tabs.push_back(tab);
    } else {
      // Unpinned in the source window: gone from every window.
      forgetUnload(tab.ID);
      // Only a loaded tab has a view to close, and `loaded` must lose the ID along with it.
      if (host && tabLifecycle_.loaded.contains(tab.ID)) {
        (void)host->CloseTab(tab.ID);
        tabLifecycle_.loaded.erase(tab.ID);
      }
    }
  }
  state.Tabs = std::move(tabs);
  // The active tab may have been one of the dropped pins.
  if (!findTab(state.ActiveID)) {
    if (state.Tabs.empty()) {
      newTab("", false);
    } else {
      (void)activate(state.Tabs.front().ID);
    }
  }
}

// Opens a window and queues the move; success means only that the move was queued. The last tab of
// a window can't be moved.
Status App::moveTabToWindow(const std::string& id) {
  const model::Tab* tab = findTab(id);
  if (isSiteApp() || !tab || state.Tabs.size() < 2) {
    return Error("Open another tab before moving this tab");
  }
  // The callback runs later, when `tab` may no longer point at anything, so it carries its own
  // copy.
  model::Tab copy = *tab;
  App& destination = newWindow(std::nullopt);
  // The view can only move once the new window has a host to take it.
  destination.lifecycle().onReady.push_back(
      [source = weak_from_this(), moved = destination.weak_from_this(), id, copy] {
        // Weak pointers let either window close while the move waits. The move is then dropped,
        // and a source that is still open keeps its tab.
        const std::shared_ptr<App> from = source.lock();
        const std::shared_ptr<App> to = moved.lock();
        if (from && to) {
          from->transferTab(*to, id, copy);
        }
      });
  return {};
}

// Moves the view first, as the one step that can fail, then the destination's tab list, then this
// window's.
void App::transferTab(App& destination, const std::string& id, model::Tab copy) {
  // Time has passed since the request: either window may be closing, or the tab may be gone.
  if (lifecycle_.shuttingDown || destination.lifecycle().shuttingDown || !findTab(id)) {
    return;
  }
  if (tabLifecycle_.loaded.contains(id)) {
    if (Status moved = host->MoveTabTo(id, destination.host.get()); !moved) {
      // Neither tab list has changed yet, so the tab stays here and the destination keeps its
      // blank tab and shows the error.
      destination.state.StorageError = moved.error().message();
      destination.emit();
      return;
    }
    tabLifecycle_.loaded.erase(id);
    destination.tabLifecycle().loaded.insert(id);
  }
  forgetUnload(id);
  copy.UnloadAt.clear();

  // Keeps the destination's pins and drops the blank tab newWindow gave it. When the moved tab is
  // itself a pin, its unloaded copy there is left out, so the ID doesn't appear twice.
  std::vector<model::Tab> tabs;
  for (const model::Tab& tab : destination.state.Tabs) {
    if (tab.Pinned && tab.ID != id) {
      tabs.push_back(tab);
    }
  }
  tabs.push_back(std::move(copy));
  destination.state.Tabs = std::move(tabs);
  destination.state.ActiveID = id;

  // Read before activate() or newTab() below can change the active tab.
  const bool wasActive = state.ActiveID == id;
  model::Tab* left = findTab(id);
  // A pinned tab stays listed in this window, but without its view; any other tab leaves the list.
  if (left->Pinned) {
    *left = asUnloaded(*left);
    left->UnloadAt.clear();
  } else {
    state.Tabs.erase(state.Tabs.begin() + model::Index(state, id));
  }
  if (wasActive) {
    // A moved pin is still in the list, so its ID is skipped; activating it would select the tab
    // that has just left.
    const auto next = std::find_if(state.Tabs.begin(), state.Tabs.end(),
                                   [&](const model::Tab& tab) { return tab.ID != id; });
    if (next != state.Tabs.end()) {
      (void)activate(next->ID);
    } else {
      newTab("", false);
    }
  }
  (void)destination.activate(id);
  emit();
  destination.emit();
  destination.schedulePersist();
}

// Does nothing unless the maximised or fullscreen state has changed, so repeated calls neither
// save nor emit.
void App::updateWindowState() {
  if (!window || lifecycle_.shuttingDown) {
    return;
  }
  const bool maximised = window->isMaximised();
  const bool fullscreen = window->isFullscreen();
  if (maximised == state.Maximized && fullscreen == state.Fullscreen) {
    return;
  }
  state.Maximized = maximised;
  state.Fullscreen = fullscreen;
  saveWindow();
  schedulePersist();
  emit();
}

void App::updateVisibility() {
  if (!host) {
    return;
  }
  // A tab with an error shows the front end's panel for it, which the page view would cover.
  pageArea_.pagesVisible = pageShown();
  host->SetVisible(pageArea_.pagesVisible);
}

// Records where the front end has laid out the page area; resizeForPage measures the frame from
// these bounds. A zero size is accepted, a negative one is not.
Status App::setBounds(int x, int y, int width, int height) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  if (width < 0 || height < 0) {
    return Error("Invalid browser size");
  }
  pageArea_.bounds = browser::Bounds{static_cast<double>(x), static_cast<double>(y),
                                     static_cast<double>(width), static_cast<double>(height)};
  pageArea_.reported = true;
  if (window && !isSiteApp()) {
    const std::optional<model::PageInsets> insets = insetsOf(window->size(), pageArea_.bounds);
    // Only changed insets are worth a save, as reports may repeat the same layout. newWindow hands
    // the insets on to the windows it opens.
    if (insets && *insets != pageArea_.insets) {
      pageArea_.insets = *insets;
      schedulePersist();
    }
  }
  // Without a host the bounds are still kept in pageArea_.
  if (host) {
    host->SetBounds(pageArea_.bounds);
  }
  return {};
}

Status App::setChromeRegions(std::vector<browser::ChromeRegion> regions) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  // Invalid regions are refused before anything is stored, so the earlier ones stay in force.
  if (Status valid = browser::ValidateChromeRegions(regions); !valid) {
    return valid;
  }
  pageArea_.chromeRegions = std::move(regions);
  if (host) {
    return host->SetChromeRegions(pageArea_.chromeRegions);
  }
  return {};
}

void App::setOverlayVisible(bool visible) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  pageArea_.overlay = visible;
  updateVisibility();
}

// The lowercase method asserts the main thread, so the call goes through shell::invokeSync. The
// lambda captures by reference, which relies on it finishing before this returns. The two calls
// below work the same way.
Status App::SetBounds(const shell::CallContext& context, int x, int y, int width, int height) {
  return shell::invokeSync(*app, [&] { return target(context).setBounds(x, y, width, height); });
}

Status App::SetChromeRegions(const shell::CallContext& context,
                             const std::vector<browser::ChromeRegion>& regions) {
  return shell::invokeSync(*app, [&] { return target(context).setChromeRegions(regions); });
}

void App::SetOverlayVisible(const shell::CallContext& context, bool visible) {
  shell::invokeSync(*app, [&] { target(context).setOverlayVisible(visible); });
}

}  // namespace pembrel::app
