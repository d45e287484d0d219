#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "browser/volume_script.h"

// Puts scripts into a tab's view at the start of every document and frame: the page volume
// script (its text and calls in browser/volume_script.h) and the level calls that must outlive
// a navigation.
namespace pembrel::browser::gtk {

// Runs `source` at the start of every later document and frame of the view.
void addDocumentScript(WebKitWebView* view, const std::string& source);

// Gives the view's documents the volume script. Every page view has a content manager of its
// own (page_context.h), so each tab's level stays its own.
void installVolumeScript(WebKitWebView* view);

}  // namespace pembrel::browser::gtk
