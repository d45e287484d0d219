#pragma once

#include <string>
#include <string_view>

#include "browser/gtk/extensions/extension_package.h"

// The `chrome` object that extension code sees, as the text of a script run before the
// extension's own code. Every call goes to the host through a script message handler that only
// the extension's script world (content scripts) or the extension's own pages can reach.
namespace pembrel::browser::gtk::extensions {

// Where the object runs: content scripts in the extension's world, or the extension's own pages
// (options, action, background) in their main world.
enum class ApiContext { ContentScript, ExtensionPage };

// The name of the script message handler of a context.
std::string bridgeHandlerName(ApiContext context, std::string_view extensionID);

// The script world of an extension's content scripts.
std::string contentWorldName(std::string_view extensionID);

// The scripts that define `chrome` for the extension in the given context, run in this order:
// the extension's settings, then the object's code, which is the same for every extension.
struct ChromeApiScripts {
  std::string settings;
  std::string code;
};
ChromeApiScripts chromeApiScripts(const ExtensionPackage& package, ApiContext context);

}  // namespace pembrel::browser::gtk::extensions
