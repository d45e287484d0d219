#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "model/state.h"

namespace pembrel::model {

// The position of the tab with this ID in the window's tab list, or -1.
int Index(const State& state, std::string_view id);

// The window's tabs as they are saved: regular tabs with an address, unloaded and without their
// transient engine state. Pinned tabs are saved separately; the controller adds the windows.
Session PersistentSession(const State& state);

// Puts the tab's address first in the history (each address appears once, at its latest visit).
// A history past 1000 visits loses the visits older than 60 days. Private tabs, blank tabs and
// tabs showing an error leave the history alone.
void RecordVisit(State& state, const Time& at, const Tab& tab);

// Applies a new tab order given as every tab's ID exactly once, keeping pinned tabs first.
// Returns false and changes nothing for any other list.
bool Reorder(State& state, const std::vector<std::string>& ids);

// Moves a saved link or folder into a folder (empty ID: the top level). Refuses a missing entry,
// a target that is not a folder, and any move that would make a folder its own ancestor.
bool MoveSaved(State& state, std::string_view entryID, std::string_view folderID);

// Settings read from disk or sent by the front end, brought back into their allowed values.
Settings NormalizeSettings(Settings settings);

// A saved tab's volume back in range: silent only when the tab is muted.
double RestoredVolume(const Tab& tab);

enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The path cleaned lexically ("." and ".." resolved, separators unified, doubled separators
// removed) when it is absolute in the given style; nothing otherwise.
std::optional<std::string> cleanAbsolutePath(std::string_view path,
                                             PathStyle style = kNativePathStyle);

}  // namespace pembrel::model
