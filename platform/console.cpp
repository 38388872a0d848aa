#include "platform/console.h"

namespace platform {

void Console::TextMode3() {
  screen_.SetTextMode3();
  ResetWindow();
  attr_ = 0x07;
  ClrScr();
}

void Console::ResetWindow() { SetWindow(1, 1, kColumns, screen_.Rows()); }

void Console::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > screen_.Rows() || x1 > x2 || y1 > y2) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  GotoXY(1, 1);
}

void Console::GotoXY(int x, int y) {
  int column = x1_ + x - 1;
  int row = y1_ + y - 1;
  if (column < x1_ || column > x2_ || row < y1_ || row > y2_) return;
  screen_.SetCursorPosition(column, row);
}

int Console::WhereX() const { return screen_.CursorColumn() - x1_ + 1; }
int Console::WhereY() const { return screen_.CursorRow() - y1_ + 1; }

void Console::BlankRow(int row) {
  for (int x = x1_; x <= x2_; ++x) screen_.At(x, row) = Cell{' ', attr_};
}

void Console::ClrScr() {
  for (int y = y1_; y <= y2_; ++y) BlankRow(y);
  screen_.SetCursorPosition(x1_, y1_);
}

void Console::ClrEol() {
  for (int x = screen_.CursorColumn(); x <= x2_; ++x) screen_.At(x, screen_.CursorRow()) = Cell{' ', attr_};
}

void Console::InsLine() {
  int top = screen_.CursorRow();
  for (int y = y2_; y > top; --y)
    for (int x = x1_; x <= x2_; ++x) screen_.At(x, y) = screen_.At(x, y - 1);
  BlankRow(top);
  if (x1_ == 1 && x2_ == kColumns && top < y2_) screen_.NoteScroll(top, y2_, 1);
}

void Console::ScrollUp(int top) {
  for (int y = top; y < y2_; ++y)
    for (int x = x1_; x <= x2_; ++x) screen_.At(x, y) = screen_.At(x, y + 1);
  BlankRow(y2_);
  if (x1_ == 1 && x2_ == kColumns && top < y2_) screen_.NoteScroll(top, y2_, -1);
}

void Console::DelLine() { ScrollUp(screen_.CursorRow()); }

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
        screen_.At(screen_.CursorColumn(), screen_.CursorRow()) = Cell{byte, attr_};
        if (screen_.CursorColumn() < x2_) {
          screen_.SetCursorPosition(screen_.CursorColumn() + 1, screen_.CursorRow());
        } else {
          screen_.SetCursorPosition(x1_, screen_.CursorRow());
          LineFeed();
        }
    }
  }
}

}  // namespace platform
