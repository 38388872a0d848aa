#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace platform {

void Console::TextMode3() {
  screen_.SetTextMode3();
  // The window and the attribute come first, because ClrScr clears only the window and fills it
  // with the current attribute.
  ResetWindow();
  attr_ = 0x07;
  ClrScr();
}

void Console::ResetWindow() { SetWindow(1, 1, screen_.Columns(), screen_.Rows()); }

void Console::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > screen_.Columns() || y2 > screen_.Rows() || x1 > x2 || y1 > y2) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  GotoXY(1, 1);
}

void Console::GotoXY(int x, int y) {
  // With a window starting at column 10, x = 1 gives 10 + 1 - 1 = 10. A target outside the window
  // leaves the cursor where it was.
  int column = x1_ + x - 1;
  int row = y1_ + y - 1;
  if (column < x1_ || column > x2_ || row < y1_ || row > y2_) return;
  screen_.SetCursorPosition(column, row);
}

int Console::WhereX() const { return screen_.CursorColumn() - x1_ + 1; }
int Console::WhereY() const { return screen_.CursorRow() - y1_ + 1; }

// The cursor may stand off the screen (a direct cursor move, or a saved
// position brought back after the display shrank): nothing is written there.
bool Console::OnScreen(int column, int row) const {
  return column >= 1 && column <= screen_.Columns() && row >= 1 && row <= screen_.Rows();
}

void Console::Put(int column, int row, Cell cell) {
  if (OnScreen(column, row)) screen_.At(column, row) = cell;
}

void Console::BlankRow(int row) {
  if (!OnScreen(1, row)) return;
  const Cell blank{' ', attr_};
  for (int x = std::max(x1_, 1), last = std::min(x2_, screen_.Columns()); x <= last; ++x) screen_.At(x, row) = blank;
}

void Console::ClrScr() {
  for (int y = y1_; y <= y2_; ++y) BlankRow(y);
  screen_.SetCursorPosition(x1_, y1_);
}

void Console::ClrEol() {
  if (!OnScreen(screen_.CursorColumn(), screen_.CursorRow())) return;
  for (int x = screen_.CursorColumn(); x <= x2_; ++x) Put(x, screen_.CursorRow(), Cell{' ', attr_});
}

// The cells move as memory: a scroll moves most of the screen.
void Console::MoveRows(int from, int to, int count) {
  static_assert(std::is_trivially_copyable_v<Cell>);
  if (count <= 0) return;
  const auto width = static_cast<std::size_t>(x2_ - x1_ + 1);
  if (width == static_cast<std::size_t>(screen_.Columns())) {
    std::memmove(&screen_.At(1, to), &screen_.At(1, from), static_cast<std::size_t>(count) * width * sizeof(Cell));
    return;
  }
  // Row by row, in the order that reads each row before it is written over.
  for (int i = 0; i < count; ++i) {
    const int k = to < from ? i : count - 1 - i;
    std::memmove(&screen_.At(x1_, to + k), &screen_.At(x1_, from + k), width * sizeof(Cell));
  }
}

void Console::InsLine() {
  int top = screen_.CursorRow();
  if (!OnScreen(x1_, top)) return;
  MoveRows(top, top + 1, y2_ - top);
  BlankRow(top);
  if (x1_ == 1 && x2_ == screen_.Columns() && top < y2_) screen_.NoteScroll(top, y2_, 1);
}

void Console::ScrollUp(int top) {
  MoveRows(top + 1, top, y2_ - top);
  BlankRow(y2_);
  if (x1_ == 1 && x2_ == screen_.Columns() && top < y2_) screen_.NoteScroll(top, y2_, -1);
}

void Console::DelLine() {
  if (OnScreen(x1_, screen_.CursorRow())) ScrollUp(screen_.CursorRow());
}

void Console::LineFeed() {
  if (screen_.CursorRow() < y2_) {
    screen_.SetCursorPosition(screen_.CursorColumn(), screen_.CursorRow() + 1);
  } else {
    ScrollUp(y1_);
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 7:
        screen_.Bell();
        break;
      case 8:
        if (screen_.CursorColumn() > x1_) screen_.SetCursorPosition(screen_.CursorColumn() - 1, screen_.CursorRow());
        break;
      case 10:
        LineFeed();
        break;
      case 13:
        screen_.SetCursorPosition(x1_, screen_.CursorRow());
        break;
      default:
        Put(screen_.CursorColumn(), screen_.CursorRow(), Cell{byte, attr_});
        if (screen_.CursorColumn() < x2_) {
          screen_.SetCursorPosition(screen_.CursorColumn() + 1, screen_.CursorRow());
        } else {
          // The wrap comes right after the last column is filled, so a character in the window's
          // bottom right corner scrolls it at once.
          screen_.SetCursorPosition(x1_, screen_.CursorRow());
          LineFeed();
        }
    }
  }
}

}  // namespace platform
