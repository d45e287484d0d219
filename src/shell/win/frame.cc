#include "shell/win/frame.h"

namespace pembrel::shell::win {

RECT framelessClientArea(const RECT& window, const RECT& computed, bool maximised) {
  RECT client = computed;
  // The frame the system computed on the left, right and bottom also hangs over at the top.
  client.top = maximised ? window.top + (computed.left - window.left) : window.top;
  return client;
}

LRESULT framelessHitTest(LRESULT system, const RECT& window, POINT point, int topBorder,
                         bool resizable) {
  if (system != HTCLIENT || !resizable || point.y >= window.top + topBorder) {
    return system;
  }
  if (point.x < window.left + topBorder) {
    return HTTOPLEFT;
  }
  if (point.x >= window.right - topBorder) {
    return HTTOPRIGHT;
  }
  return HTTOP;
}

bool resizesWindow(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      return true;
    default:
      return false;
  }
}

}  // namespace pembrel::shell::win
