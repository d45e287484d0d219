#pragma once

#include <windows.h>

// The frame of a frameless window: no caption and no top border, the system's sizing borders
// kept on the left, right and bottom (invisible on current Windows, as on any window), and the
// top edge resizing from the top rows of the window itself.
namespace pembrel::shell::win {

// How far inside the top edge a press still resizes, in device-independent pixels.
inline constexpr int kTopResizeBorder = 6;

// The client rectangle of a frameless window whose frame the system computed as `computed`
// from the outer rectangle `window`: the top goes back to the window's top, except that a
// maximised window hangs over the screen's edge by its frame, which stays off screen.
RECT framelessClientArea(const RECT& window, const RECT& computed, bool maximised);

// What a point (screen coordinates) of a frameless window does when the system's own answer
// is `system`: points in the top rows of a window that can be resized resize it, everything
// else keeps the system's answer.
LRESULT framelessHitTest(LRESULT system, const RECT& window, POINT point, int topBorder,
                         bool resizable);

// True for the hit-test answers that resize a window.
bool resizesWindow(LRESULT hit);

}  // namespace pembrel::shell::win
