#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/extension_package.h"
#include "browser/gtk/extensions/webkit_handles.h"

// An extension's content scripts and styles as WebKit user content.
//
// Scripts run in a script world of the extension's own, with the `chrome` object set up once per
// document and world before them. Making a world's global object is most of what an extension
// costs a page, so no world is made before the page needs it: scripts that run when the top
// document is idle are no user scripts at all; the runtime runs them itself once the document
// has loaded (after_load_scripts.cc), and only where their patterns match. Styles are style sheets
// the document adopts, given by a script in the page's own world at the document's start, those
// whose addresses WebKit's lists cannot express (ports, globs) behind a check of the address.
namespace pembrel::browser::gtk::extensions {

// The script message handler of the pages' main worlds that hears of a document that has been
// interactive for a while but has not loaded yet: its after-load scripts run then.
inline constexpr char kDocumentIdleHandler[] = "pembrelDocumentIdle";

// The files of an entry that runs after the top document has loaded, ready to run.
struct AfterLoadEntry {
  std::size_t entry = 0;  // its index among the package's content scripts
  std::vector<std::pair<std::string, std::string>> files;  // address, script
};

struct ExtensionContent {
  std::vector<UserScriptPtr> scripts;  // in the order they are added to a page view
  std::vector<AfterLoadEntry> afterLoad;
  ChromeApiScripts afterLoadApi;  // the `chrome` object for them; empty when there are none
};

ExtensionContent buildExtensionContent(const ExtensionPackage& package);

// True when the entry's scripts run in the top document only, when it is idle: the runtime runs
// them once the document has loaded.
bool runsAfterLoad(const ContentScript& script);

// True when the entry applies to a document at `address` (its fragment ignored).
bool appliesTo(const ContentScript& script, std::string_view address);

// The script run in the extension's world before its after-load files: it lets them run once in
// a document, and only in one that is no longer loading and still has `address`'s origin.
std::string afterLoadMark(std::string_view address);

// The guard a content script runs behind when WebKit's lists cannot say exactly where it
// applies (ports, globs): a JavaScript expression that is true for the page's address.
std::string contentScriptGuard(const ContentScript& script);

// A script that gives the document `css` as a style sheet it adopts: made by a script, yet not
// an inline style the page's Content-Security-Policy could refuse, as in Chrome.
std::string adoptStyleSheetScript(const std::string& css);

// True when WebKit's allow and block lists express exactly where the script applies.
bool webkitListsAreExact(const ContentScript& script);

}  // namespace pembrel::browser::gtk::extensions
