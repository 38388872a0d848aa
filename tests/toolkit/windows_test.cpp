#include <gtest/gtest.h>

#include <vector>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using platform::Cell;

class Windows : public ::testing::Test {
 protected:
  // A screen where every cell differs from its neighbours.
  void SetUp() override {
    // The character repeats after 26 cells and the attribute after 251, so a pair repeats only
    // after 26 * 251 = 6526 cells. On a screen of 80 by 25 no two cells are equal, and a cell
    // restored to the wrong place shows.
    for (int i = 0; i < p.screen.CellCount(); ++i)
      p.screen.Linear(i) = Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(i % 251)};
  }
  std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    for (int i = 0; i < p.screen.CellCount(); ++i) cells.push_back(p.screen.Linear(i));
    return cells;
  }

  platform::ScriptedPlatform p;
  Toolkit tk{p};
};

TEST_F(Windows, FillRectFillsOnlyTheRectangle) {
  tk.FillRect(5, 3, 7, 4, 14, 1, '*');
  for (int y = 3; y <= 4; ++y)
    for (int x = 5; x <= 7; ++x) EXPECT_EQ(p.screen.At(x, y), (Cell{'*', 0x1E})) << x << "," << y;
  EXPECT_NE(p.screen.At(8, 3).ch, '*');
  EXPECT_NE(p.screen.At(4, 4).ch, '*');
  EXPECT_NE(p.screen.At(5, 5).ch, '*');
}

// Cells are saved row by row: 11 columns by 3 rows make 33, and index 11 is the first cell of the
// second row. In a snapshot of the screen, cell (x, y) has index (y - 1) * 80 + x - 1. The
// blanking in between proves that only the rectangle comes back.
TEST_F(Windows, SavedCellsComeBack) {
  std::vector<Cell> saved;
  const std::vector<Cell> before = Cells();
  tk.SaveCells(70, 2, 80, 4, saved);
  ASSERT_EQ(saved.size(), 33u);
  EXPECT_EQ(saved[11], p.screen.At(70, 3));
  EXPECT_EQ(tk.ReadCell(71, 2), saved[1]);
  EXPECT_EQ(tk.ReadScreenChar(71, 2), saved[1].ch);
  tk.BlankArea(1, 1, 80, 25, 7, 0);
  tk.RestoreCells(70, 2, 80, 4, saved);
  EXPECT_EQ(p.screen.At(80, 4), before[3 * 80 + 79]);
  EXPECT_EQ(p.screen.At(70, 2), before[1 * 80 + 69]);
  EXPECT_EQ(p.screen.At(69, 2), (Cell{' ', 0x07}));
  EXPECT_EQ(p.screen.At(1, 5), (Cell{' ', 0x07}));
}

// An empty rectangle saves nothing, and a buffer shorter than its
// rectangle puts back only the cells it holds.
TEST_F(Windows, EmptyRectanglesAndShortBuffersTouchNothingElse) {
  // Starts with a cell in it, so the test sees that an empty rectangle also clears what the buffer
  // held.
  std::vector<Cell> saved{Cell{'x', 0x1F}};
  tk.SaveCells(10, 3, 9, 3, saved);
  EXPECT_TRUE(saved.empty());
  tk.SaveCells(10, 3, 5, 3, saved);  // right edge left of the left one
  EXPECT_TRUE(saved.empty());
  tk.SaveCells(10, 4, 10, 3, saved);
  EXPECT_TRUE(saved.empty());
  const std::vector<Cell> before = Cells();
  const std::vector<Cell> two{Cell{'1', 0x4E}, Cell{'2', 0x4E}};
  tk.RestoreCells(10, 3, 9, 3, two);  // no columns
  EXPECT_EQ(Cells(), before);
  // The rectangle has 5 * 2 = 10 cells and the buffer two, so only columns 10 and 11 of row 3
  // change.
  tk.RestoreCells(10, 3, 14, 4, two);
  std::vector<Cell> expected = before;
  expected[2 * 80 + 9] = two[0];
  expected[2 * 80 + 10] = two[1];
  EXPECT_EQ(Cells(), expected);
}

// Rows 26 and 27 do not exist, but the buffer still has room for them: 11 * 4 = 44 cells, with
// default cells from index 22 on. That keeps the row layout intact for RestoreCells.
TEST_F(Windows, RectanglesPastTheScreenStayInside) {
  std::vector<Cell> saved;
  tk.SaveCells(70, 24, 80, 27, saved);
  ASSERT_EQ(saved.size(), 44u);
  EXPECT_EQ(saved[11], p.screen.At(70, 25));
  EXPECT_EQ(saved[22], Cell{});
  tk.RestoreCells(70, 24, 80, 27, saved);
  tk.PushWindow(60, 20, 80, 30, 15, 1, 1);
  tk.PopWindow();
  EXPECT_EQ(tk.windows.count, 0);
}

TEST_F(Windows, PopWithNoWindowChangesNothing) {
  p.screen.SetCursorPosition(12, 7);
  p.screen.SetCursorShape(14, 0);
  const std::vector<Cell> before = Cells();
  tk.PopWindow();
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(tk.cursor().ReadCursor(), (CursorState{12, 7, 14, 0}));
  EXPECT_EQ(tk.windows.count, 0);
}

TEST_F(Windows, PushPushPopPopRestoresScreenAndCursor) {
  p.screen.SetCursorPosition(3, 4);
  p.screen.SetCursorShape(6, 7);
  const std::vector<Cell> before = Cells();

  tk.PushWindow(5, 5, 40, 15, 15, 1, 1);
  EXPECT_EQ(p.screen.At(6, 5).ch, 0xDA);
  tk.cursor().PlaceCursor(20, 10);
  tk.cursor().HideCursor();
  const std::vector<Cell> with_one = Cells();

  tk.PushWindow(30, 10, 60, 20, 14, 4, 2);
  EXPECT_EQ(tk.windows.count, 2);
  EXPECT_EQ(p.screen.At(31, 10).ch, 0xC9);
  tk.cursor().PlaceCursor(50, 18);
  tk.cursor().ShowCursor();

  tk.PopWindow();
  EXPECT_EQ(Cells(), with_one) << platform::DescribeScreen(p.screen);
  EXPECT_EQ(tk.cursor().ReadCursor(), (CursorState{20, 10, 14, 0}));
  tk.PopWindow();
  EXPECT_EQ(Cells(), before) << platform::DescribeScreen(p.screen);
  EXPECT_EQ(tk.cursor().ReadCursor(), (CursorState{3, 4, 6, 7}));
  EXPECT_EQ(tk.windows.count, 0);
  EXPECT_FALSE(tk.windows.slots[0].has_value());
}

// The extra push would cover the whole screen, so drawing it could not go unnoticed. It must not
// be counted either, or ten pops would no longer bring back the first screen.
TEST_F(Windows, AnEleventhPushIsIgnored) {
  const std::vector<Cell> before = Cells();
  for (int n = 1; n <= kWindowSlots; ++n) tk.PushWindow(n, n, n + 30, n + 10, 15, n % 8, 1);
  const std::vector<Cell> with_ten = Cells();
  tk.PushWindow(1, 1, 80, 25, 0, 7, 2);
  EXPECT_EQ(tk.windows.count, kWindowSlots);
  EXPECT_EQ(Cells(), with_ten);
  for (int n = 1; n <= kWindowSlots; ++n) tk.PopWindow();
  EXPECT_EQ(Cells(), before);
}

TEST_F(Windows, ReadCursorKeepsTheLowFourBitsOfTheScanLines) {
  struct Case { int top, bottom, read_top, read_bottom; };
  for (const Case& c : {Case{6, 7, 6, 7}, Case{0x26, 0x17, 6, 7}, Case{0x20, 0x00, 0, 0}, Case{0x1E, 0xF0, 14, 0}}) {
    tk.cursor().SetCursorShape(c.top, c.bottom);
    EXPECT_EQ(tk.cursor().ReadCursor(), (CursorState{1, 1, c.read_top, c.read_bottom})) << c.top << "," << c.bottom;
  }
}

TEST_F(Windows, ConsoleCursorUsesWindowCoordinates) {
  p.console.SetWindow(11, 5, 70, 20);
  tk.cursor().MoveCursor(3, 2);
  EXPECT_EQ(tk.cursor().ReadCursor().column, 13);
  EXPECT_EQ(tk.cursor().ReadCursor().row, 6);
  EXPECT_EQ(tk.cursor().CursorX(), 3);
  EXPECT_EQ(tk.cursor().CursorY(), 2);
  tk.cursor().PlaceCursor(1, 1);  // the hardware cursor is in screen coordinates
  EXPECT_EQ(tk.cursor().ReadCursor().column, 1);
}

}  // namespace
}  // namespace toolkit
