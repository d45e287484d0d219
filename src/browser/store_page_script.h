#pragma once

// The Chrome Web Store's item pages offer an install button that does nothing useful in this
// browser. A script run at the start of every document of every non-private tab replaces it
// with the browser's own button and hides the store's advertisements for Chrome.
namespace pembrel::browser {

// Does nothing outside the top frame of https://chromewebstore.google.com (no port). There it
// defines window.__pembrelStore with update(state), which takes the browser's install state
// ({"blocked", "busy", "installed", "labels"}), and placed(), which is true while one of its
// buttons shows. A trusted click on its button navigates the tab to the store sentinel address
// followed by the item's identifier.
extern const char kStorePageScript[];

}  // namespace pembrel::browser
