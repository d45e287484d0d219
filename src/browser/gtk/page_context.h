#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "base/error.h"
#include "browser/gtk/glib_handles.h"

// The engine contexts of page views: where their data lives and how their processes run.
namespace pembrel::browser::gtk {

// The context of a profile's ordinary tabs, with cookies, caches, storage and icons kept below
// `<dataDir>/WebKitGTK` (folders owner-only).
Result<GObjectPtr<WebKitWebContext>> newProfileContext(const std::filesystem::path& dataDir);

// A context that keeps nothing on disk, for one private session.
GObjectPtr<WebKitWebContext> newPrivateContext();

}  // namespace pembrel::browser::gtk
