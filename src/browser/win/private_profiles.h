#pragma once

#include <functional>

#include "browser/private_session.h"
#include "browser/webview2/edge/chromium.h"

namespace pembrel::browser::win {

struct Tab;

// Installs the extensions allowed in private tabs into the session's profile through `view`,
// then calls `done` exactly once. Failures leave the extension out of the profile.
void installPrivateExtensions(const std::shared_ptr<PrivateSession<Tab>>& session,
                              webview2::Chromium& view, std::function<void()> done);

// Deletes the view's engine profile; nothing when the runtime cannot.
void deletePrivateProfile(webview2::Chromium& view);

}  // namespace pembrel::browser::win
