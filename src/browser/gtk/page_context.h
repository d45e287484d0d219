#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "base/error.h"
#include "base/glib_handles.h"

// The engine contexts of page views: where their data lives and how their processes run.
namespace pembrel::browser::gtk {

// The engine's own folder inside a profile's folder.
std::filesystem::path engineDataFolder(const std::filesystem::path& dataDir);

// The context of a profile's ordinary tabs, with cookies, caches, storage and icons kept below
// `<dataDir>/WebKitGTK` (folders owner-only).
Result<GObjectPtr<WebKitWebContext>> newProfileContext(const std::filesystem::path& dataDir);

// A context that keeps nothing on disk, for one private session.
GObjectPtr<WebKitWebContext> newPrivateContext();

// Starts a page process of `context` ahead of its first page: a hidden view that loads a blank
// document while the window is still busy with the front end. Starting a confined page process
// takes about half a second, which the first page would otherwise wait for.
void startPageProcess(WebKitWebContext* context);

// Lets go of a started process that no page took over (before GTK goes away at exit).
void dropStartedPageProcess();

// A new page view of `context`. The first one after startPageProcess is made as a relative of
// the waiting view, so it shares the process that is already running; the others start their own.
GObjectPtr<WebKitWebView> newPageView(WebKitWebContext* context, WebKitSettings* settings);

// A view for a page that `relative` opened: same context, process group and settings. Every
// page view has scripts of its own, never its relative's.
GObjectPtr<WebKitWebView> newRelatedPageView(WebKitWebView* relative);

}  // namespace pembrel::browser::gtk
