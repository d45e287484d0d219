#pragma once

#include <string>

// Pages get a volume level from the browser through a script that runs at the start of every
// document and frame of a tab's view.
namespace pembrel::browser {

// Defines window.__pembrelSetVolume(level): scales every media element's real volume by the
// level while the page keeps reading back the volume it set itself; frames follow their
// parent's level.
extern const char kVolumeScript[];

// The call that gives a page the level: "window.__pembrelSetVolume && ...(0.5)", the number in
// the shortest form that reads back exactly.
std::string setVolumeCall(double volume);

}  // namespace pembrel::browser
