#include <gtest/gtest.h>

#include <string>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using platform::Cell;

// tk is built from p, so p has to be declared first: members are constructed in the order of their
// declaration and destroyed in reverse.
class ScreenOutput : public ::testing::Test {
 protected:
  // Every cell holds '.' in attribute 0x42, so untouched cells are easy to see.
  void SetUp() override {
    // Linear counts cells from 0, unlike At, whose columns and rows start at 1.
    for (int i = 0; i < screen().CellCount(); ++i) screen().Linear(i) = Cell{'.', 0x42};
  }
  platform::Screen& screen() { return p.screen; }
  Cell At(int x, int y) { return screen().At(x, y); }
  std::string Row(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; ++x) s += static_cast<char>(At(x, y).ch);
    return s;
  }

  platform::ScriptedPlatform p;
  Toolkit tk{p};
};

// The position is a running cell index, not a column held within its row: four characters from
// column 79 fill 79 and 80, then columns 1 and 2 of the next row.
TEST_F(ScreenOutput, PutStringRunsOnAtTheNextRow) {
  tk.PutString(79, 1, 0x1F, "WXYZ");
  EXPECT_EQ(At(79, 1), (Cell{'W', 0x1F}));
  EXPECT_EQ(At(80, 1), (Cell{'X', 0x1F}));
  EXPECT_EQ(At(1, 2), (Cell{'Y', 0x1F}));
  EXPECT_EQ(At(2, 2), (Cell{'Z', 0x1F}));
  EXPECT_EQ(At(3, 2), (Cell{'.', 0x42})) << platform::DescribeScreen(screen());
  EXPECT_EQ(At(78, 1), (Cell{'.', 0x42}));
}

// The last cell is (80, 25). A and B fit and C and D are dropped; then Q replaces B and keeps 1Fh
// until PutAttrs makes it 70h. A start before the first cell loses only the characters that fall
// outside: from column 0 the a is dropped and the b lands in column 1.
TEST_F(ScreenOutput, WritesPastTheLastCellAreDropped) {
  tk.PutString(79, 25, 0x1F, "ABCD");
  tk.PutChars(80, 25, "QRS");
  tk.PutAttrs(80, 25, 0x70, 500);
  tk.PutString(1, 26, 0x1F, "beyond");
  tk.PutString(0, 1, 0x1F, "ab");  // the cell before the first one does not exist
  EXPECT_EQ(At(79, 25), (Cell{'A', 0x1F}));
  EXPECT_EQ(At(80, 25), (Cell{'Q', 0x70}));
  EXPECT_EQ(At(1, 1), (Cell{'b', 0x1F}));
}

// PutChars leaves attributes alone and PutAttrs leaves characters alone. A count of 3 from column
// 10 covers 10 to 12, and a count of 0 covers nothing.
TEST_F(ScreenOutput, PutCharsAndPutAttrsKeepTheOtherHalf) {
  tk.PutChars(5, 3, "hi");
  tk.PutAttrs(10, 3, 0x1F, 3);
  tk.PutAttrs(20, 3, 0x1F, 0);
  EXPECT_EQ(At(5, 3), (Cell{'h', 0x42}));
  EXPECT_EQ(At(6, 3), (Cell{'i', 0x42}));
  EXPECT_EQ(At(10, 3), (Cell{'.', 0x1F}));
  EXPECT_EQ(At(12, 3), (Cell{'.', 0x1F}));
  EXPECT_EQ(At(13, 3), (Cell{'.', 0x42}));
  EXPECT_EQ(At(20, 3), (Cell{'.', 0x42}));
}

// Unlike PutString, which runs on, PutText shortens the text first, so the last 20 of the 100
// characters never reach row 5.
TEST_F(ScreenOutput, PutTextCutsToEightyCharacters) {
  tk.PutText(1, 4, 14, 1, std::string(100, 'x'));
  EXPECT_EQ(Row(4, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(At(1, 4).attr, 0x1E);
  EXPECT_EQ(At(1, 5), (Cell{'.', 0x42}));
}

// The text starts at left plus half of the free columns, rounded down: "Hello" leaves 80 - 5 = 75
// free, so it starts at 1 + 37 = 38 and the odd column stays on the right. Text over 80 characters
// is cut to 80 before it is placed.
TEST_F(ScreenOutput, PutCentredPlacesTheText) {
  struct Case { int left, right; std::string text; int column; };
  const Case cases[] = {
      {1, 80, "Hello", 38},
      {1, 80, std::string(80, 'w'), 1},
      {1, 80, std::string(90, 'w'), 1},
      {11, 20, "abcd", 14},
      {5, 7, "abcdef", 5},  // wider than the span: starts at left, not cut
  };
  int row = 1;
  for (const Case& c : cases) {
    tk.PutCentred(c.left, c.right, row, 15, 0, c.text);
    const std::size_t shown = std::min<std::size_t>(c.text.size(), 80);
    EXPECT_EQ(Row(row, c.column, c.column + static_cast<int>(shown) - 1), c.text.substr(0, shown)) << c.text;
    if (c.column > 1) {
      EXPECT_EQ(At(c.column - 1, row).ch, '.') << c.text;
    }
    // Text that reaches column 80 has no cell to its right in the same row to look at.
    if (c.column + shown <= 80) {
      EXPECT_EQ(At(c.column + static_cast<int>(shown), row).ch, '.') << c.text;
    }
    EXPECT_EQ(At(1, row + 1).ch, '.') << c.text;
    // Every second row is used, so the row below each text still holds dots and shows any spill.
    row += 2;
  }
}

// The right edge of 100 is cut to 80, leaving 11 columns. Without the cut, the 20 extra cells of
// row 3 would run on into row 4.
TEST_F(ScreenOutput, BlankAreaStopsAtColumnEighty) {
  tk.BlankArea(70, 2, 100, 3, 7, 1);
  for (int y = 2; y <= 3; ++y) {
    EXPECT_EQ(Row(y, 70, 80), std::string(11, ' '));
    EXPECT_EQ(At(70, y).attr, 0x17);
    EXPECT_EQ(At(69, y).ch, '.');
  }
  EXPECT_EQ(Row(4, 1, 10), "..........") << platform::DescribeScreen(screen());
}

TEST_F(ScreenOutput, PaintAreaSetsOnlyAttributes) {
  tk.PaintArea(3, 2, 5, 4, 0, 7);
  tk.PaintArea(3, 10, 5, 9, 0, 7);  // y1 > y2: nothing
  for (int y = 2; y <= 4; ++y) {
    EXPECT_EQ(At(3, y), (Cell{'.', 0x70}));
    EXPECT_EQ(At(5, y), (Cell{'.', 0x70}));
    EXPECT_EQ(At(6, y).attr, 0x42);
  }
  EXPECT_EQ(At(3, 9).attr, 0x42);
  EXPECT_EQ(At(3, 10).attr, 0x42);
}

// Styles 0 to 4 each have their own set of six characters. The other styles tried, 7 and 200, use
// the style number itself as the character for every corner and side.
TEST_F(ScreenOutput, DrawFrameUsesTheStyleCharacters) {
  struct Case { int style; std::uint8_t tl, tr, bl, br, h, v; };
  const Case cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {7, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07},
      {200, 200, 200, 200, 200, 200, 200},
  };
  for (const Case& c : cases) {
    // Fills the screen with dots again, since the frame of the previous case covers the same
    // cells.
    SetUp();
    tk.DrawFrame(10, 5, 20, 9, 15, 1, c.style);
    const std::string where = "style " + std::to_string(c.style) + "\n" + platform::DescribeScreen(screen());
    EXPECT_EQ(At(10, 5), (Cell{c.tl, 0x1F})) << where;
    EXPECT_EQ(At(20, 5), (Cell{c.tr, 0x1F})) << where;
    EXPECT_EQ(At(10, 9), (Cell{c.bl, 0x1F})) << where;
    EXPECT_EQ(At(20, 9), (Cell{c.br, 0x1F})) << where;
    for (int x = 11; x <= 19; ++x) {
      EXPECT_EQ(At(x, 5), (Cell{c.h, 0x1F})) << where;
      EXPECT_EQ(At(x, 9), (Cell{c.h, 0x1F})) << where;
    }
    for (int y = 6; y <= 8; ++y) {
      EXPECT_EQ(At(10, y), (Cell{c.v, 0x1F})) << where;
      EXPECT_EQ(At(20, y), (Cell{c.v, 0x1F})) << where;
      EXPECT_EQ(Row(y, 11, 19), std::string(9, '.')) << where;  // the inside is left alone
      EXPECT_EQ(At(11, y).attr, 0x42) << where;
    }
    EXPECT_EQ(At(21, 5).ch, '.') << where;
    EXPECT_EQ(At(10, 10).ch, '.') << where;
  }
}

// The number of horizontals between the corners is x2 - x1 - 1, held in a byte. For columns 10 and
// 11 that is 0. For a frame of one column it is -1, which becomes 255, and a count above 80 gives
// a single character. That one lands in column 31, and the right corner then overwrites the left
// one in column 30.
TEST_F(ScreenOutput, NarrowFramesFollowTheByteCount) {
  tk.DrawFrame(10, 2, 11, 3, 7, 0, 1);  // corners only
  EXPECT_EQ(Row(2, 9, 12), ".\xDA\xBF.");
  EXPECT_EQ(Row(3, 9, 12), ".\xC0\xD9.");
  tk.DrawFrame(30, 5, 30, 6, 7, 0, 1);  // count 255: one horizontal, then the right corner over the left
  EXPECT_EQ(Row(5, 29, 32), ".\xBF\xC4.");
  EXPECT_EQ(Row(6, 29, 32), ".\xD9\xC4.");
}

// The panel fills columns 10 to 20, but its frame runs from 11 to 19, which leaves a blank column
// on each side and 19 - 11 - 1 = 7 horizontals.
TEST_F(ScreenOutput, DrawPanelFramesOneColumnInside) {
  tk.DrawPanel(10, 5, 20, 8, 15, 4, 2);
  EXPECT_EQ(Row(5, 9, 21), ".\x20\xC9" + std::string(7, '\xCD') + "\xBB\x20.");
  EXPECT_EQ(Row(6, 9, 21), ".\x20\xBA" + std::string(7, ' ') + "\xBA\x20.");
  EXPECT_EQ(Row(8, 9, 21), ".\x20\xC8" + std::string(7, '\xCD') + "\xBC\x20.");
  EXPECT_EQ(At(10, 6).attr, 0x4F);
  EXPECT_EQ(At(15, 7).attr, 0x4F);
}

TEST(VideoDetection, FollowsTheVideoMode) {
  struct Case { int mode; std::uint16_t segment; bool colour, ega, mono; int cursor_top, cursor_bottom; };
  for (const Case& c : {Case{3, 0xB800, true, true, false, 6, 7}, Case{7, 0xB000, false, false, true, 12, 13}}) {
    platform::ScriptedPlatform p(25, c.mode);
    Toolkit tk(p);
    EXPECT_EQ(tk.screen_output.ScreenSegment, c.segment) << "mode " << c.mode;
    EXPECT_EQ(tk.IsColourScreen(), c.colour);
    EXPECT_EQ(tk.IsEgaOrVga(), c.ega);
    EXPECT_EQ(tk.input.MonoDisplay, c.mono);
    EXPECT_EQ(tk.windows.NormalCursorTop, c.cursor_top);
    tk.cursor().HideCursor();
    EXPECT_FALSE(p.screen.CursorVisible());
    tk.cursor().ShowCursor();
    EXPECT_EQ(p.screen.CursorTop(), c.cursor_top);
    EXPECT_EQ(p.screen.CursorBottom(), c.cursor_bottom);
  }
}

TEST(BlinkSwitch, OnlyColourClassesChangeBitSeven) {
  using platform::Bit7;
  struct Case { int adapter_class; bool changes; };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}, Case{4, false}}) {
    platform::ScriptedPlatform p;
    Toolkit tk(p);
    toolkit::UseBrightBackgrounds(tk.platform().screen, c.adapter_class);
    EXPECT_EQ(p.screen.GetBit7(), c.changes ? Bit7::BrightBackground : Bit7::Blink) << "class " << c.adapter_class;
    p.screen.SetBit7(Bit7::BrightBackground);
    toolkit::UseBlinking(tk.platform().screen, c.adapter_class);
    EXPECT_EQ(p.screen.GetBit7(), c.changes ? Bit7::Blink : Bit7::BrightBackground) << "class " << c.adapter_class;
  }
}

}  // namespace
}  // namespace toolkit
