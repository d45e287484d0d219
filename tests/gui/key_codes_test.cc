/*
 * Checks virtualKeyCode against tables of GDK key values and the codes expected for them. The
 * first two tests pass the key value alone, and the last adds the values the same hardware key has
 * in other layouts. Zero is the answer for a key without a code.
 */
#include "browser/gtk/key_codes.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <vector>

namespace pembrel::browser::gtk {
namespace {

// Different key values can share a code: t and T both give 0x54, and Tab and ISO_Left_Tab both
// give 0x09. Keypad keys stay distinct, so 0 gives 0x30 but KP_0 gives 0x60.
TEST(VirtualKeyCode, MapsTheKeysOfTheShortcutTable) {
  struct Case {
    guint keyval;
    unsigned code;
  };
  const Case cases[] = {
      {GDK_KEY_t, 0x54},          {GDK_KEY_T, 0x54},           {GDK_KEY_a, 0x41},
      {GDK_KEY_z, 0x5A},          {GDK_KEY_0, 0x30},           {GDK_KEY_9, 0x39},
      {GDK_KEY_F1, 0x70},         {GDK_KEY_F12, 0x7B},         {GDK_KEY_F24, 0x87},
      {GDK_KEY_Escape, 0x1B},     {GDK_KEY_Tab, 0x09},         {GDK_KEY_ISO_Left_Tab, 0x09},
      {GDK_KEY_Page_Up, 0x21},    {GDK_KEY_Left, 0x25},        {GDK_KEY_Return, 0x0D},
      {GDK_KEY_equal, 0xBB},      {GDK_KEY_minus, 0xBD},       {GDK_KEY_comma, 0xBC},
      {GDK_KEY_KP_Add, 0x6B},     {GDK_KEY_KP_Subtract, 0x6D}, {GDK_KEY_KP_0, 0x60},
      {GDK_KEY_apostrophe, 0xDE}, {GDK_KEY_Delete, 0x2E},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtualKeyCode(c.keyval), c.code) << gdk_keyval_name(c.keyval);
  }
}

TEST(VirtualKeyCode, KeysNoShortcutUsesGiveZero) {
  for (guint keyval :
       {GDK_KEY_Control_L, GDK_KEY_Shift_R, GDK_KEY_Alt_L, GDK_KEY_VoidSymbol, GDK_KEY_eacute}) {
    EXPECT_EQ(virtualKeyCode(keyval), 0u) << gdk_keyval_name(keyval);
  }
}

// The layout list is only a fallback. GDK_KEY_w with a list holding z still gives 0x57, not z's
// 0x5A, while Cyrillic_ve passes over its own entry to reach d and gives 0x44.
TEST(VirtualKeyCode, KeysOfNonLatinLayoutsAreKnownByTheirLatinLayoutKey) {
  struct Case {
    const char* name;
    guint keyval;                 // what the active layout gives
    std::vector<guint> ofTheKey;  // what the same hardware key gives in each layout
    unsigned code;
  };
  const Case cases[] = {
      {"Cyrillic de is the L key", GDK_KEY_Cyrillic_de, {GDK_KEY_l, GDK_KEY_Cyrillic_de}, 0x4C},
      {"the Latin layout may come second",
       GDK_KEY_Cyrillic_ve,
       {GDK_KEY_Cyrillic_ve, GDK_KEY_d},
       0x44},
      {"Greek tau is the T key", GDK_KEY_Greek_tau, {GDK_KEY_Greek_tau, GDK_KEY_t}, 0x54},
      {"a Latin key is never looked up", GDK_KEY_w, {GDK_KEY_z}, 0x57},
      {"a key with no Latin value anywhere", GDK_KEY_Cyrillic_de, {GDK_KEY_Cyrillic_de}, 0},
      {"nothing known of the key", GDK_KEY_Cyrillic_de, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtualKeyCode(c.keyval, c.ofTheKey), c.code) << c.name;
  }
}

}  // namespace
}  // namespace pembrel::browser::gtk
