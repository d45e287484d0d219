#pragma once

#include <string>
#include <string_view>

#include "browser/gtk/extensions/extension_package.h"

namespace pembrel::browser::gtk::extensions {

// The page that runs an extension's background scripts or service worker, for extensions
// without a background page of their own, and whether a path of the scheme names it.
std::string generatedBackgroundPage(const ExtensionPackage& package);
bool isGeneratedBackgroundPage(std::string_view path);

}  // namespace pembrel::browser::gtk::extensions
