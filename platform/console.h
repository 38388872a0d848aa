// The run-time library's text console over the cell array: a text window,
// a cursor inside it, a current attribute, clearing, line insert and delete,
// and writing (the bell character sounds, text wraps and scrolls inside the
// window). Direct writes and console writes share the same cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace platform {

class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) { ResetWindow(); }

  // Text mode 3: full-screen window, attribute 07h, cleared screen.
  void TextMode3();
  // The full-screen window for the current row count.
  void ResetWindow();
  // Window in screen coordinates (1-based, inclusive). Invalid values are ignored.
  void SetWindow(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return x1_; }
  int WindowTop() const { return y1_; }
  int WindowRight() const { return x2_; }
  int WindowBottom() const { return y2_; }

  // Cursor in window coordinates (1-based).
  void GotoXY(int x, int y);
  int WhereX() const;
  int WhereY() const;

  void SetAttr(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t Attr() const { return attr_; }

  void ClrScr();   // window filled with blanks in the current attribute, cursor home
  void ClrEol();   // from the cursor to the window's right edge
  void InsLine();  // a blank line at the cursor row, the rest moves down
  void DelLine();  // the cursor row goes, the rest moves up, a blank line at the bottom

  // Writes text (code page 437 bytes) at the cursor. 7 sounds the bell,
  // 13 returns to the window's left edge, 10 moves down a line, 8 moves left.
  void Write(std::string_view text);

  Screen& screen() { return screen_; }

 private:
  bool OnScreen(int column, int row) const;
  void Put(int column, int row, Cell cell);
  void LineFeed();
  void ScrollUp(int top);
  void BlankRow(int row);
  // Rows from.. (count of them) of the window copied to the rows from `to` on.
  void MoveRows(int from, int to, int count);

  Screen& screen_;
  int x1_ = 1, y1_ = 1, x2_ = kColumns, y2_ = 25;
  std::uint8_t attr_ = 0x07;
};

}  // namespace platform
