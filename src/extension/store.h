#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/url.h"

// Recognising Chrome Web Store links and addressing the store's update service.
namespace pembrel::extension {

// True for a Chrome extension identifier: exactly 32 letters from "a" to "p".
bool isExtensionID(std::string_view text);

// The identifier named by a store item link, or notStoreLinkError() / noExtensionInLinkError().
Result<std::string> StoreID(std::string_view link);

// The update-service address that answers with the extension's CRX3 package. `version` is the
// engine's version; empty when none is known.
std::string DownloadURL(std::string_view id, std::string_view version);

// True when the address is a secure address on one of the update-service hosts.
bool isUpdateService(const Url& address);

}  // namespace pembrel::extension
