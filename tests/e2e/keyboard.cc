/*
 * Sends key presses and pointer moves to GDK's default X display through XTest. Text is typed as
 * one chord per character, and each chord or move ends in XSync, so the server has processed the
 * events before the call returns.
 */
#include "e2e/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace pembrel::e2e {

namespace {

Display* display() {
  return gdk_x11_get_default_xdisplay();
}

void sendKey(unsigned long keysym, bool down) {
  XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), down ? True : False,
                    CurrentTime);
}

}  // namespace

void pressChord(const std::vector<unsigned long>& keys) {
  for (const unsigned long key : keys) {
    sendKey(key, true);
  }
  // Releasing in reverse order keeps the modifiers held until the last key is up.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    sendKey(*key, false);
  }
  XSync(display(), False);
}

void typeText(const std::string& text) {
  for (const char character : text) {
    // Printable ASCII characters are their own keysyms.
    const auto keysym = static_cast<unsigned long>(static_cast<unsigned char>(character));
    const KeyCode code = XKeysymToKeycode(display(), keysym);
    // Index 0, 0 is the key's unshifted symbol: for 'A' it is 'a', which differs, so Shift is
    // added.
    const bool shifted = XkbKeycodeToKeysym(display(), code, 0, 0) != keysym;
    if (shifted) {
      pressChord({XK_Shift_L, keysym});
    } else {
      pressChord({keysym});
    }
  }
}

void movePointer(int x, int y) {
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
  XSync(display(), False);
}

}  // namespace pembrel::e2e
