#pragma once

#include <gdk/gdk.h>
#include <glib.h>

#include <vector>

// Keyboard shortcuts are stored as Windows virtual-key codes on every platform, so that a chord
// means the same key wherever the profile is used.
namespace pembrel::browser::gtk {

// The virtual-key code of the key that produces `keyval` without modifiers (letters in either
// case, digits, function keys, navigation and editing keys, the keypad and the punctuation keys
// of a US layout); 0 for keys no shortcut can use.
unsigned virtualKeyCode(guint keyval);

// The code of a pressed key that produced `keyval`. On a layout whose keys give no Latin
// characters (Cyrillic, Greek, Hebrew, ...) the key's own value has no code; the key is then
// known by the first value that has one among `keyvalsOfKey`, what the same hardware key gives
// unshifted in each of the keyboard's layouts in order. So Ctrl+L is the same key whichever
// layout is active, as pages see it.
unsigned virtualKeyCode(guint keyval, const std::vector<guint>& keyvalsOfKey);

// What the hardware key gives unshifted in each of the keymap's layouts, in layout order.
std::vector<guint> unshiftedKeyvals(GdkKeymap* keymap, guint16 hardwareKeycode);

}  // namespace pembrel::browser::gtk
