#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/scripted.h"

namespace {

using platform::Cell;
using platform::ScriptedPlatform;

TEST(Console, InsertAndDeleteLineMoveOnlyTheWindowRows) {
  ScriptedPlatform p;
  // Each row gets its own letter, from A in row 1 to Y in row 25, so a moved row can be
  // recognised.
  for (int row = 1; row <= 25; ++row) p.screen.At(1, row) = Cell{static_cast<std::uint8_t>('A' + row - 1), 0x07};
  p.console.SetWindow(1, 2, 80, 24);
  p.console.SetAttr(0x1F);
  p.console.GotoXY(1, 1);
  // The cursor is on screen row 2, so the B goes. C to X move up one row, and row 24 is cleared in
  // the current colour; rows 1 and 25 lie outside the window.
  p.console.DelLine();
  EXPECT_EQ(p.screen.At(1, 1).ch, 'A');
  EXPECT_EQ(p.screen.At(1, 2).ch, 'C');
  EXPECT_EQ(p.screen.At(1, 23).ch, 'X');
  EXPECT_EQ(p.screen.At(1, 24), (Cell{' ', 0x1F}));
  EXPECT_EQ(p.screen.At(1, 25).ch, 'Y');
  p.console.GotoXY(1, 1);
  p.console.InsLine();
  EXPECT_EQ(p.screen.At(1, 2), (Cell{' ', 0x1F}));
  EXPECT_EQ(p.screen.At(1, 3).ch, 'C');
  EXPECT_EQ(p.screen.At(1, 25).ch, 'Y');
  ASSERT_EQ(p.scripted_screen.scrolls.size(), 2u);
  // A negative count stands for rows moving up. The top is given as a screen row, 2, not as a
  // window row.
  EXPECT_EQ(p.scripted_screen.scrolls[0].lines, -1);
  EXPECT_EQ(p.scripted_screen.scrolls[1].top, 2);
}

TEST(Console, WriteWrapsScrollsAndRingsTheBell) {
  ScriptedPlatform p;
  p.console.SetAttr(0x4E);
  p.console.GotoXY(79, 25);
  // "a" and "b" fill the last two columns and the bell takes no cell. The text wraps below row 25,
  // so everything moves up one row and "c" starts the new last row.
  p.console.Write("ab\ac");
  EXPECT_EQ(p.scripted_screen.bells, 1);
  EXPECT_EQ(p.screen.At(79, 24).ch, 'a');  // the screen scrolled up once
  EXPECT_EQ(p.screen.At(80, 24), (Cell{'b', 0x4E}));
  EXPECT_EQ(p.screen.At(1, 25).ch, 'c');
  EXPECT_EQ(p.console.WhereX(), 2);
}

TEST(Console, NarrowWindowKeepsTheCursorInsideAndGivesNoScrollHint) {
  ScriptedPlatform p;
  p.console.SetWindow(11, 5, 20, 8);
  p.console.SetWindow(30, 5, 20, 8);  // columns the wrong way round: ignored
  p.console.SetWindow(11, 9, 20, 8);  // rows the wrong way round: ignored
  EXPECT_EQ(p.console.WhereX(), 1);
  EXPECT_EQ(p.console.WhereY(), 1);
  p.console.GotoXY(11, 1);  // column 21, right of the window
  p.console.GotoXY(1, 5);   // row 9, below it
  // Both jumps led outside the window and were ignored, so the cursor is still at the window's
  // first cell.
  EXPECT_EQ(p.screen.CursorColumn(), 11);
  EXPECT_EQ(p.screen.CursorRow(), 5);
  p.console.Write("\b");  // a backspace stops at the window's left column
  EXPECT_EQ(p.screen.CursorColumn(), 11);
  // A backspace moves the cursor without erasing: "c" replaces "a", and "b" stays.
  p.console.Write("ab\b\bc");
  EXPECT_EQ(p.screen.At(11, 5).ch, 'c');
  EXPECT_EQ(p.screen.At(12, 5).ch, 'b');
  p.console.DelLine();
  p.console.InsLine();
  p.console.SetWindow(1, 5, 40, 8);  // from the left edge, but not the whole width
  p.console.DelLine();
  p.console.InsLine();
  EXPECT_TRUE(p.scripted_screen.scrolls.empty()) << "only whole-width rows can be scrolled on the terminal";
}

// Deleting or inserting a line moves the window's cells of the rows from
// the cursor's down, blanks the row that comes in, and touches no cell
// outside the window.
TEST(Console, LinesMoveWithinTheWindowOnly) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, row;
    bool insert;
  };
  const Case cases[] = {
      {"delete, whole width", 1, 2, 80, 24, 5, false}, {"insert, whole width", 1, 2, 80, 24, 5, true},
      {"delete, left part", 1, 5, 40, 12, 6, false},   {"insert, left part", 1, 5, 40, 12, 6, true},
      {"delete, middle", 11, 3, 30, 20, 3, false},     {"insert, middle", 11, 3, 30, 20, 3, true},
      {"delete, last row", 21, 4, 80, 9, 9, false},    {"insert, last row", 21, 4, 80, 9, 9, true},
  };
  for (const Case& c : cases) {
    ScriptedPlatform p;
    auto original = [](int x, int y) {
      return Cell{static_cast<std::uint8_t>('A' + (x + 3 * y) % 50), static_cast<std::uint8_t>(y)};
    };
    for (int y = 1; y <= p.screen.Rows(); ++y)
      for (int x = 1; x <= platform::kColumns; ++x) p.screen.At(x, y) = original(x, y);
    p.console.SetWindow(c.x1, c.y1, c.x2, c.y2);
    p.console.GotoXY(1, c.row - c.y1 + 1);
    p.console.SetAttr(0x1F);
    if (c.insert) p.console.InsLine();
    else p.console.DelLine();
    for (int y = 1; y <= p.screen.Rows(); ++y) {
      for (int x = 1; x <= platform::kColumns; ++x) {
        Cell want = original(x, y);
        if (x >= c.x1 && x <= c.x2 && y >= c.row && y <= c.y2) {
          const int from = c.insert ? y - 1 : y + 1;
          want = (c.insert ? y == c.row : y == c.y2) ? Cell{' ', 0x1F} : original(x, from);
        }
        ASSERT_EQ(p.screen.At(x, y), want) << c.name << " at " << x << "," << y;
      }
    }
  }
}

// The cursor can stand outside the screen: a window popped after the
// terminal shrank puts it back where it was. Console operations then touch
// no cell that does not exist.
TEST(Console, LeavesCellsAloneWhenTheCursorIsOffTheScreen) {
  struct Case { const char* name; int column, row; void (*op)(platform::Console&); };
  const Case cases[] = {
      {"write below", 5, 30, [](platform::Console& c) { c.Write("xyz"); }},
      {"write above", 5, 0, [](platform::Console& c) { c.Write("xyz"); }},
      {"clear to end below", 5, 30, [](platform::Console& c) { c.ClrEol(); }},
      {"clear to end before column 1", -3, 4, [](platform::Console& c) { c.ClrEol(); }},
      {"insert line below", 5, 30, [](platform::Console& c) { c.InsLine(); }},
      {"insert line above", 5, -2, [](platform::Console& c) { c.InsLine(); }},
      {"delete line above", 5, -2, [](platform::Console& c) { c.DelLine(); }},
  };
  for (const Case& c : cases) {
    ScriptedPlatform p;
    // The fill differs from a blank in its character and from the current colour in its attribute,
    // so any stray write or clearing shows.
    for (int i = 0; i < p.screen.CellCount(); ++i) p.screen.Linear(i) = Cell{'.', 0x42};
    p.console.SetAttr(0x1F);
    // The position is set on the screen directly, because GotoXY ignores a target outside the
    // window.
    p.screen.SetCursorPosition(c.column, c.row);
    c.op(p.console);
    for (int i = 0; i < p.screen.CellCount(); ++i)
      ASSERT_EQ(p.screen.Linear(i), (Cell{'.', 0x42})) << c.name << "\n" << platform::DescribeScreen(p.screen);
  }
}

TEST(Cp437, RoundTripsEveryGlyphButTheBlanks) {
  // Codes 0 and 255 are left out: both show as a blank, which has its own code, 20h, so they
  // cannot be told apart on the way back.
  for (int i = 1; i < 255; ++i) {
    auto back = platform::UnicodeToCp437(platform::Cp437ToUnicode(static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(back.has_value()) << i;
    EXPECT_EQ(*back, i);
  }
  EXPECT_EQ(platform::Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(platform::Cp437ToUnicode(0xFF), U' ');
  EXPECT_EQ(platform::Cp437ToUnicode(0x15), U'\u00A7');
  EXPECT_FALSE(platform::UnicodeToCp437(U'\u20AC').has_value());
}

}  // namespace
