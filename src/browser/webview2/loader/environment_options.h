#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "browser/webview2/combridge/combridge.h"

namespace pembrel::webview2 {

// What a new environment is created with, in the runtime's order of fields.
struct EnvironmentOptions {
  std::string browserExecutableFolder;
  std::string userDataFolder;
  bool preferCanary = false;
  std::string additionalBrowserArguments;
  std::string language;
  std::string targetCompatibleBrowserVersion;  // empty reports the minimum runtime version
  bool allowSingleSignOnUsingOSPrimaryAccount = false;
  bool exclusiveUserDataFolderAccess = false;
  bool areBrowserExtensionsEnabled = false;
};

// One option sets one field; creation applies them in order to a fresh record.
using EnvironmentOption = std::function<void(EnvironmentOptions&)>;

EnvironmentOption WithBrowserExecutableFolder(std::string folder);
EnvironmentOption WithUserDataFolder(std::string folder);
EnvironmentOption WithAdditionalBrowserArguments(std::string arguments);
EnvironmentOption WithBrowserExtensionsEnabled(bool enabled);

// The options object handed to the runtime: one COM object answering for
// ICoreWebView2EnvironmentOptions, ...Options2 and ...Options6. Getters answer from the record;
// setters change nothing and return S_FALSE.
std::unique_ptr<combridge::ComObject> newEnvironmentOptionsObject(EnvironmentOptions options);

// Registers the loader's COM interfaces once per process.
void registerLoaderInterfaces();

}  // namespace pembrel::webview2
