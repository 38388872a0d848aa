// Rectangle fill, reading the screen, the window stack, the cursor.
#include "toolkit/toolkit.h"

namespace toolkit {

// Both corners are inclusive, so columns 3 to 7 give rows of 7 - 3 + 1 = 5 characters. The colours
// go to PaintArea alone; PutChars gets only the characters.
void Toolkit::FillRect(int x1, int y1, int x2, int y2, int fore, int back, std::uint8_t ch) {
  PaintArea(x1, y1, x2, y2, fore, back);
  for (int row = y1; row <= y2; ++row) PutChars(x1, row, RepeatChar(x2 - x1 + 1, ch));
}

// Saves a rectangle of one cell. SaveCells stores a cell even where CellAt gives null, so front()
// has an element to return.
platform::Cell Toolkit::ReadCell(int x, int y) const {
  std::vector<platform::Cell> one;
  SaveCells(x, y, x, y, one);
  return one.front();
}

std::uint8_t Toolkit::ReadScreenChar(int x, int y) const { return ReadCell(x, y).ch; }

void Toolkit::SaveCells(int x1, int y1, int x2, int y2, std::vector<platform::Cell>& buffer) const {
  buffer.clear();
  const int width = x2 - x1 + 1;
  if (y1 > y2 || width <= 0) return;
  buffer.reserve(static_cast<std::size_t>(width * (y2 - y1 + 1)));
  for (int row = y1; row <= y2; ++row) {
    for (int index = Index(x1, row); index < Index(x1, row) + width; ++index) {
      // A position without a cell is stored as a default one. That keeps the buffer at width times
      // height cells, row by row, the order RestoreCells reads them back in.
      const platform::Cell* cell = CellAt(index);
      buffer.push_back(cell ? *cell : platform::Cell{});
    }
  }
}

void Toolkit::RestoreCells(int x1, int y1, int x2, int y2, std::span<const platform::Cell> buffer) {
  const int width = x2 - x1 + 1;
  if (y1 > y2 || width <= 0) return;
  std::size_t from = 0;
  for (int row = y1; row <= y2; ++row) {
    for (int index = Index(x1, row); index < Index(x1, row) + width; ++index) {
      // A buffer shorter than the rectangle restores its leading cells and leaves the rest of the
      // screen alone.
      if (from >= buffer.size()) return;
      if (platform::Cell* cell = CellAt(index)) *cell = buffer[from];
      // Advances even when CellAt gives null, so later cells still land in the places they were
      // saved from.
      ++from;
    }
  }
}

// With all ten slots taken a further push is ignored: nothing is saved and
// nothing drawn, so the stack stays consistent.
void Toolkit::PushWindow(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  if (windows.count >= kWindowSlots) return;
  windows.count += 1;
  WindowRecord& record = windows.slots[static_cast<std::size_t>(windows.count - 1)].emplace();
  SaveCells(x1, y1, x2, y2, record.cells);
  record.X1 = x1;
  record.Y1 = y1;
  record.X2 = x2;
  record.Y2 = y2;
  const CursorState cursor = cursor_.ReadCursor();
  record.CursorColumn = cursor.column;
  record.CursorRow = cursor.row;
  record.CursorTop = cursor.top;
  record.CursorBottom = cursor.bottom;
  DrawPanel(x1, y1, x2, y2, fore, back, style);
}

void Toolkit::PopWindow() {
  if (windows.count == 0) return;
  std::optional<WindowRecord>& slot = windows.slots[static_cast<std::size_t>(windows.count - 1)];
  if (slot) {
    RestoreCells(slot->X1, slot->Y1, slot->X2, slot->Y2, slot->cells);
    cursor_.PlaceCursor(slot->CursorColumn, slot->CursorRow);
    cursor_.SetCursorShape(slot->CursorTop, slot->CursorBottom);
  }
  slot.reset();
  windows.count -= 1;
}

CursorState Cursor::ReadCursor() const {
  const platform::Screen& screen = platform_.screen;
  return CursorState{screen.CursorColumn(), screen.CursorRow(), screen.CursorTop() & 0x0F,
                     screen.CursorBottom() & 0x0F};
}

}  // namespace toolkit
