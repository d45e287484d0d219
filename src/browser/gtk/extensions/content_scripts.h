#pragma once

#include <vector>

#include "browser/gtk/extensions/extension_package.h"
#include "browser/gtk/extensions/webkit_handles.h"

// An extension's scripts and styles as WebKit user content: its content scripts and styles in a
// script world of its own, and the `chrome` object for that world and for its own pages.
namespace pembrel::browser::gtk::extensions {

struct ExtensionContent {
  std::vector<UserScriptPtr> scripts;  // in the order they are added to a page view
};

ExtensionContent buildExtensionContent(const ExtensionPackage& package);

// The guard a content script runs behind when WebKit's lists cannot say exactly where it
// applies (ports, globs): a JavaScript expression that is true for the page's address.
std::string contentScriptGuard(const ContentScript& script);

// True when WebKit's allow and block lists express exactly where the script applies.
bool webkitListsAreExact(const ContentScript& script);

}  // namespace pembrel::browser::gtk::extensions
