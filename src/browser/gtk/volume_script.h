#pragma once

#include <webkit2/webkit2.h>

#include <string>

// Pages get a volume level from the browser through a script that runs at the start of every
// document and frame of a tab's view.
namespace pembrel::browser::gtk {

// Defines window.__pembrelSetVolume(level): scales every media element's real volume by the
// level while the page keeps reading back the volume it set itself; frames follow their
// parent's level.
extern const char kVolumeScript[];

// The call that gives a page the level: "window.__pembrelSetVolume && ...(0.5)", the number in
// the shortest form that reads back exactly.
std::string setVolumeCall(double volume);

// Runs `source` at the start of every later document and frame of the view.
void addDocumentScript(WebKitWebView* view, const std::string& source);

// Gives the view's documents the volume script; views that share their content manager (a page
// and the pop-ups it opened) get it once.
void installVolumeScript(WebKitWebView* view);

}  // namespace pembrel::browser::gtk
