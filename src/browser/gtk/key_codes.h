#pragma once

#include <glib.h>

// Keyboard shortcuts are stored as Windows virtual-key codes on every platform, so that a chord
// means the same key wherever the profile is used.
namespace pembrel::browser::gtk {

// The virtual-key code of the key that produces `keyval` without modifiers (letters in either
// case, digits, function keys, navigation and editing keys, the keypad and the punctuation keys
// of a US layout); 0 for keys no shortcut can use.
unsigned virtualKeyCode(guint keyval);

}  // namespace pembrel::browser::gtk
