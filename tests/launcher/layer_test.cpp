#include <gtest/gtest.h>

#include "launcher/field_layer.h"
#include "launcher/keys.h"
#include "platform/scripted.h"

namespace {

using namespace launcher;
namespace pc = platform::key;
namespace scan = platform::scan;

TEST(KeyCodes, FromPlatformKeys) {
  struct Case {
    platform::KeyEvent event;
    KeyCode code;
  };
  const Case cases[] = {
      {platform::KeyEvent::Char(pc::kEsc), key::kEsc},
      {platform::KeyEvent{27, 0, false, true}, key::kCtrlEsc},
      {platform::KeyEvent::Char(pc::kEnter), key::kEnter},
      {platform::KeyEvent{13, 0, true, false}, key::kCtrlEnter},
      {platform::KeyEvent::Char(pc::kTab), key::kTab},
      {platform::KeyEvent::Ext(scan::kShiftTab), key::kShiftTab},
      {platform::KeyEvent::Ext(scan::kHome), key::kHome},
      {platform::KeyEvent::Ext(scan::kUp), key::kUp},
      {platform::KeyEvent::Ext(scan::kLeft), key::kLeft},
      {platform::KeyEvent::Ext(scan::kRight), key::kRight},
      {platform::KeyEvent::Ext(scan::kEnd), key::kEnd},
      {platform::KeyEvent::Ext(scan::kDown), key::kDown},
      {platform::KeyEvent::Ext(scan::kF1), key::kF1},
      {platform::KeyEvent::Char('t'), 't'},
      {platform::KeyEvent::Char(pc::kCtrlQ), key::kCtrlQ},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeOf(c.event), c.code) << int(c.event.ch) << "/" << int(c.event.scan);
}

// The menu looks up the low byte of any key it does not know as the first
// letter of an item, so no extended key may have a printable low byte
// (Ctrl+Right, scan 74h, must not act as "t").
TEST(KeyCodes, ExtendedKeysNeverLookLikeACharacter) {
  for (int scan = 0; scan <= 0xFF; ++scan) {
    KeyCode code = KeyCodeOf(platform::KeyEvent::Ext(static_cast<std::uint8_t>(scan)));
    EXPECT_GE(code, 256) << "scan " << scan;
    int low = code & 0xFF;
    EXPECT_FALSE(low >= 0x20 && low < 0x7F) << "scan " << scan << " gives code " << code;
  }
}

TEST(FieldLayer, Centre) {
  EXPECT_EQ(launcher::Centre("OPENING FILE: FD_LAW.DAT", 80),
            std::string(28, ' ') + "OPENING FILE: FD_LAW.DAT" + std::string(28, ' '));
  EXPECT_EQ(launcher::Centre("  ab", 5), "  ab ");  // leading blanks dropped; the odd blank goes left
  EXPECT_EQ(launcher::Centre("abc", 6), "  abc ");
  EXPECT_EQ(launcher::Centre("abcdef", 4), "abcdef");
}

TEST(FieldLayer, ColourOverrideAttribute) {
  EXPECT_EQ(launcher::OverrideAttr(7, 0), 0x07);
  EXPECT_EQ(launcher::OverrideAttr(0, 7), 0x70);
  EXPECT_EQ(launcher::OverrideAttr(15, 9), 0x1F);  // background taken modulo 8
  EXPECT_EQ(launcher::OverrideAttr(20, 1), 0x94);  // 16..31: blinking
  EXPECT_EQ(launcher::OverrideAttr(32, 0), 0x00);
}

TEST(FieldLayer, WindowPlacement) {
  struct Case {
    FieldLayer::Placed near;
    int top, left;
  };
  const Case cases[] = {
      {{11, 35, 8}, 5, 16},   // the menu's items
      {{14, 33, 11}, 5, 16},
      {{17, 37, 4}, 5, 16},
      {{3, 5, 4}, 4, 9},       // room below and to the right
      {{24, 5, 4}, 7, 9},      // no room below, room above
      {{8, 60, 4}, 9, 11},     // no room to the right, c >= 50
      {{8, -3, 0}, 9, 1},      // c taken as 1
  };
  for (const Case& c : cases) {
    auto [top, left] = launcher::PlaceWindow(c.near, 17, 50);
    EXPECT_EQ(top, c.top) << c.near.row << "," << c.near.column;
    EXPECT_EQ(left, c.left) << c.near.row << "," << c.near.column;
  }
}

TEST(FieldLayer, OverrideColoursScreensAndEndsAgain) {
  platform::ScriptedPlatform p;
  FieldLayer layer(p);
  ScreenDefinition box;
  box.rows = 2;
  box.columns = 3;
  box.colour = 0x1E;
  box.top = 4;
  box.left = 10;
  box.picture = {{'a', 0x4F}, {'b', 0x4F}, {'c', 0x4F}, {'d', 0x1E}, {'e', 0x1E}, {'f', 0x1E}};
  layer.SetColourOverride(0, 7);
  layer.OpenScreen(box);
  EXPECT_EQ(p.screen.At(10, 4), (platform::Cell{'a', 0x70}));
  EXPECT_EQ(p.screen.At(12, 5), (platform::Cell{'f', 0x70}));
  layer.EndColourOverride();
  layer.Show(5, 11, "Z");
  EXPECT_EQ(p.screen.At(11, 5), (platform::Cell{'Z', 0x1E})) << "show uses the screen's colour";
  layer.CloseScreen();
  EXPECT_EQ(p.screen.At(10, 4), (platform::Cell{' ', 0x07}));
  EXPECT_EQ(layer.OpenScreens(), 0);
}

}  // namespace
