#pragma once

#include <string>

#include "browser/host.h"

namespace pembrel::app {

// The engine as the browser's messages name it ("WebKitGTK is not ready"): the host module's
// word, so that portable code names no engine of its own.
inline std::string engineName(const browser::HostModule& hosts) {
  std::string name = hosts.Engine().Name;
  return name.empty() ? "The browser engine" : name;
}

// The error of an engine that installed an extension under another ID than the store's.
inline std::string otherIdentifierMessage(const browser::HostModule& hosts) {
  return engineName(hosts) + " gave the extension an ID other than its Chrome Web Store ID.";
}

}  // namespace pembrel::app
