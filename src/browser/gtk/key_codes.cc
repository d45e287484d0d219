/*
 * Maps GDK key values to Windows virtual-key codes by table lookup. Runs of consecutive keysyms
 * are tried first and computed by offset; the remaining keys are found in a list of pairs. When
 * the produced value has no code, the two-argument lookup tries the other values of the same
 * hardware key, which unshiftedKeyvals reads from the keymap in layout order. Zero means no code
 * throughout, so no table entry may use it.
 */
#include "browser/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>
#include <utility>

namespace pembrel::browser::gtk {

namespace {

// Keys whose code is not a simple offset from a range start.
constexpr std::array<std::pair<guint, unsigned>, 45> kSingleKeys{{
    {GDK_KEY_BackSpace, 0x08},  {GDK_KEY_Tab, 0x09},          {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Return, 0x0D},     {GDK_KEY_KP_Enter, 0x0D},     {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Escape, 0x1B},     {GDK_KEY_space, 0x20},        {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},  {GDK_KEY_End, 0x23},          {GDK_KEY_Home, 0x24},
    {GDK_KEY_Left, 0x25},       {GDK_KEY_Up, 0x26},           {GDK_KEY_Right, 0x27},
    {GDK_KEY_Down, 0x28},       {GDK_KEY_Print, 0x2C},        {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},     {GDK_KEY_KP_Home, 0x24},      {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_KP_Page_Up, 0x21}, {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_KP_Left, 0x25},
    {GDK_KEY_KP_Up, 0x26},      {GDK_KEY_KP_Right, 0x27},     {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_KP_Insert, 0x2D},  {GDK_KEY_KP_Delete, 0x2E},    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},     {GDK_KEY_KP_Subtract, 0x6D},  {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},  {GDK_KEY_semicolon, 0xBA},    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_comma, 0xBC},      {GDK_KEY_minus, 0xBD},        {GDK_KEY_period, 0xBE},
    {GDK_KEY_slash, 0xBF},      {GDK_KEY_grave, 0xC0},        {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},  {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
}};

// Keys that sit in one run of keysyms and one run of codes.
struct KeyRange {
  // Both ends belong to the range, and codes must rise in step with keysyms between them.
  guint first;
  guint last;
  unsigned code;
};
constexpr std::array<KeyRange, 5> kRanges{{
    {GDK_KEY_a, GDK_KEY_z, 0x41},
    {GDK_KEY_A, GDK_KEY_Z, 0x41},
    {GDK_KEY_0, GDK_KEY_9, 0x30},
    {GDK_KEY_KP_0, GDK_KEY_KP_9, 0x60},
    {GDK_KEY_F1, GDK_KEY_F24, 0x70},
}};

}  // namespace

// GDK_KEY_l is 11 past GDK_KEY_a, so it gives 0x41 + 11 = 0x4C; GDK_KEY_L gives the same through
// the upper-case range.
unsigned virtualKeyCode(guint keyval) {
  for (const KeyRange& range : kRanges) {
    if (keyval >= range.first && keyval <= range.last) {
      return range.code + (keyval - range.first);
    }
  }
  // Several keysyms may share a code: ISO_Left_Tab, which Shift+Tab produces, finds 0x09 just as
  // Tab does.
  for (const auto& [sym, code] : kSingleKeys) {
    if (sym == keyval) {
      return code;
    }
  }
  return 0;
}

unsigned virtualKeyCode(guint keyval, const std::vector<guint>& keyvalsOfKey) {
  if (const unsigned code = virtualKeyCode(keyval); code != 0) {
    return code;
  }
  // With US and Russian layouts, the L key's list is l, Cyrillic_de: the Cyrillic value has no
  // code, so l decides and gives 0x4C.
  for (const guint other : keyvalsOfKey) {
    if (const unsigned code = virtualKeyCode(other); code != 0) {
      return code;
    }
  }
  return 0;
}

std::vector<guint> unshiftedKeyvals(GdkKeymap* keymap, guint16 hardwareKeycode) {
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  std::vector<std::pair<gint, guint>> byGroup;
  // The two arrays are allocated only when the call succeeds, so they are freed inside this
  // branch.
  if (gdk_keymap_get_entries_for_keycode(keymap, hardwareKeycode, &keys, &keyvals, &count)) {
    for (gint i = 0; i < count; ++i) {
      // Level 0 is the value without Shift; the group is the layout's index.
      if (keys[i].level == 0) {
        byGroup.emplace_back(keys[i].group, keyvals[i]);
      }
    }
    g_free(keys);
    g_free(keyvals);
  }
  // A stable sort keeps the keymap's own order for values within one group.
  std::stable_sort(byGroup.begin(), byGroup.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<guint> found;
  for (const auto& [group, keyval] : byGroup) {
    found.push_back(keyval);
  }
  return found;
}

}  // namespace pembrel::browser::gtk
