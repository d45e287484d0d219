#pragma once

#include <string>
#include <vector>

namespace pembrel::e2e {

// The display's real keyboard, driven through the X test extension as a user types: key events
// go to the window that has the input focus. GTK must have been initialised.
//
// Keys are keysyms (XK_Control_L, XK_l, XK_Return, ...).
void pressChord(const std::vector<unsigned long>& keys);
// Types printable ASCII text, with Shift where the keyboard needs it.
void typeText(const std::string& text);
// Moves the pointer to a point of the screen, so that the window below it has the input focus
// on a display without a window manager.
void movePointer(int x, int y);

}  // namespace pembrel::e2e
