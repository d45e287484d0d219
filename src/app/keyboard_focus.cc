// Where the keyboard goes. A page view that shows takes it whenever its tab becomes the active
// one; the front end takes it for its own views (address panel, find bar, menus, dialogs, the
// permission question) and for a tab without a page, so the whole browser works without a mouse.

#include "app/app.h"
#include "model/operations.h"

namespace pembrel::app {

bool App::pageShown() const {
  const int index = model::Index(state, state.ActiveID);
  if (index < 0) {
    return false;
  }
  const model::Tab* active = &state.Tabs[static_cast<size_t>(index)];
  return !pageArea_.overlay && !active->Unloaded && !active->URL.empty() && active->Error.empty();
}

void App::refreshPageVisibility() {
  const bool before = pageArea_.pagesVisible;
  updateVisibility();
  if (before != pageArea_.pagesVisible) {
    keyboardToPage();
  }
}

void App::keyboardToPage() {
  if (!window || lifecycle_.shuttingDown) {
    return;
  }
  if (host && pageShown() && tabLifecycle_.loaded.contains(state.ActiveID) &&
      host->Focus(state.ActiveID)) {
    return;
  }
  // No page to type into: the front end's start screen, error panel or overlay has the keys.
  window->focusFrontEnd();
}

void App::keyboardToFrontEnd() {
  if (window && !lifecycle_.shuttingDown) {
    window->focusFrontEnd();
  }
}

}  // namespace pembrel::app
