/*
 * Plays scripted keys into the launcher's menu and checks the window that F1 opens: where it
 * stands, its colours, and which keys close it. Keys and probes are queued on a LauncherRig in the
 * order they are to happen and take effect in Run, so the probes store what they see in locals
 * that are checked after Run. One test opens the window over each menu item in turn; the other
 * works through a table of key sequences and compares the menu before and after.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace {

using namespace launcher;
using launcher_test::HighlightedItem;
using launcher_test::LauncherRig;
using launcher_test::TextAt;

struct WindowLook {
  std::string top, bottom, prompt;
  std::uint8_t appeal_attr = 0, payment_attr = 0, maker_attr = 0;
  std::string above_row, left_of, right_of;
};

// Strings are indexed from 0 and screen columns from 1, so substr(15, 50) takes columns 16 to 65.
// At takes the column first, TextAt the row first.
WindowLook LookAtWindow(const platform::Screen& s) {
  WindowLook w;
  w.top = platform::RowBytes(s, 5).substr(15, 50);
  w.bottom = platform::RowBytes(s, 21).substr(15, 50);
  w.prompt = TextAt(s, 21, 31, 21);
  w.appeal_attr = s.At(20, 7).attr;
  w.payment_attr = s.At(20, 12).attr;
  w.maker_attr = s.At(30, 17).attr;
  return w;
}

TEST(InfoWindow, StandsAtRows5To21Columns16To65ForEveryItem) {
  const std::string top = std::string("\xDA").append(48, '\xC4').append("\xBF");
  // The parts add up to 1 + 13 + 23 + 12 + 1 = 50 columns, and the prompt's first letter falls on
  // column 31, where LookAtWindow reads it.
  const std::string bottom =
      std::string("\xC0").append(13, '\xC4').append(" Press Enter to Return ").append(12, '\xC4').append("\xD9");
  for (int item = 1; item <= 3; ++item) {
    SCOPED_TRACE(item);
    LauncherRig rig;
    for (int i = 1; i < item; ++i) rig.Key(key::kDown);
    rig.Key(key::kF1);
    WindowLook look;
    std::string menu_row_4, left_edge, right_edge;
    rig.Probe([&] {
      look = LookAtWindow(rig.p.screen);
      menu_row_4 = platform::RowBytes(rig.p.screen, 4);
      left_edge = TextAt(rig.p.screen, 12, 15, 1) + TextAt(rig.p.screen, 12, 66, 1);
    });
    rig.Keys({key::kEnter, key::kCtrlEsc});
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(look.top, top);
    EXPECT_EQ(look.bottom, bottom);
    EXPECT_EQ(look.prompt, "Press Enter to Return");
    EXPECT_EQ(look.appeal_attr, 0x0C);
    EXPECT_EQ(look.payment_attr, 0x0F);
    EXPECT_EQ(look.maker_attr, 0x09);
    EXPECT_EQ(menu_row_4.substr(15, 50), std::string(50, '\xDB')) << "row 4 is still the menu's";
    EXPECT_EQ(left_edge, "\xDB\xDB") << "columns 15 and 66 are still the menu's";
  }
}

struct InfoKeyCase {
  const char* name;
  std::vector<KeyCode> keys;  // after F1; 0 is a look at the screen
  int beeps;
};

TEST(InfoWindow, Keys) {
  const InfoKeyCase cases[] = {
      {"Enter closes", {key::kEnter}, 0},
      {"Esc closes", {key::kEsc}, 0},
      {"Ctrl+Esc closes", {key::kCtrlEsc}, 0},
      {"Ctrl+Enter closes", {key::kCtrlEnter}, 0},
      {"a letter beeps and stays", {'a', 0, key::kEnter}, 1},
      {"F1 beeps and stays", {key::kF1, 0, key::kEnter}, 1},
      {"Tab beeps and stays", {key::kTab, 0, key::kEnter}, 1},
      {"Down beeps and stays", {key::kDown, 0, key::kEnter}, 1},
      {"Up stays without a beep", {key::kUp, 0, key::kEsc}, 0},
  };
  for (const InfoKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    std::string menu_before, menu_after;
    int highlighted_after = 0;
    std::vector<std::string> prompts;
    // Item 2 is highlighted first, so a menu that came back on item 1, or a Down that reached the
    // menu, would show.
    rig.Key(key::kDown);
    rig.Probe([&] { menu_before = platform::ScreenText(rig.p.screen); });
    rig.Key(key::kF1);
    for (KeyCode code : c.keys) {
      if (code == 0)
        rig.Probe([&] { prompts.push_back(TextAt(rig.p.screen, 21, 31, 21)); });
      else
        rig.Key(code);
    }
    rig.Probe([&] {
      menu_after = platform::ScreenText(rig.p.screen);
      highlighted_after = HighlightedItem(rig.p.screen);
    });
    rig.Key(key::kCtrlEsc);
    EXPECT_EQ(rig.Run(), 0);
    // Had a key in the list ended the launcher too early, later keys would still be pending.
    EXPECT_EQ(rig.p.scripted_keyboard.Pending(), 0u);
    EXPECT_EQ(rig.p.scripted_screen.bells, c.beeps);
    for (const std::string& prompt : prompts) EXPECT_EQ(prompt, "Press Enter to Return");
    EXPECT_EQ(menu_after, menu_before);
    EXPECT_EQ(highlighted_after, 2);
    EXPECT_TRUE(rig.starter.commands.empty());
  }
}

}  // namespace
