#include "platform/terminal/sender.h"

#include <algorithm>

namespace platform {

void Sender::MoveTo(int column, int row, std::string& out) {
  Modes& m = known_.modes;
  if (m.column == column && m.row == row) return;
  moves_.Append(moves_.FromCursor(known_, column, row), out);
  ++frame_.moves;
  m.column = column;
  m.row = row;
  m.wrap_pending = false;
}

void Sender::SetPen(int pen, std::string& out) {
  const int pen_class = pens_.ClassOf(pen);
  if (pen_class == known_.modes.pen) return;
  const PenChange change = pens_.Change(known_.modes.pen, pen_class);
  pens_.Append(change, out);
  known_.modes.pen = pen_class;
  // A complete SGR starts from the plain style; a change of colour keeps it.
  if (change.kind == PenChange::Kind::kFull) known_.modes.style = 0;
  ++frame_.colour_changes;
}

void Sender::SetStyle(std::uint8_t style, std::string& out) {
  Modes& m = known_.modes;
  if (m.style == style) return;
  pens_.AppendStyle(m.pen, m.style, style, out);
  m.style = style;
  ++frame_.colour_changes;
}

void Sender::WriteCell(const Screen& screen, int column, int row, std::string& out, bool own_pen) {
  const Cell& cell = screen.At(column, row);
  Modes& m = known_.modes;
  SetPen(own_pen ? pens_.PenOf(cell) : pens_.PenFor(cell, m.pen), out);
  const CellGlyph glyph = caps_.GlyphOf(screen, cell, pens_.Hidden(cell.attr));
  // Bold or italic left on does not show on a blank: only its underline counts.
  const std::uint8_t style = pens_.StyleOf(cell);
  SetStyle(glyph.Blank() ? static_cast<std::uint8_t>((m.style & ~text_style::kUnderline) | style) : style, out);
  if (glyph.line_drawing != m.line_drawing) {
    out += glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing;
    m.line_drawing = glyph.line_drawing;
  }
  // Most glyphs are one byte: a push is far cheaper than an append.
  if (glyph.size == 1) out.push_back(glyph.code[0]);
  else out += glyph.bytes();
  CellKey* shown = known_.Row(row);
  const int last = column + glyph.cells - 1;  // the last cell it covers
  ForgetCutWide(shown, column, last);
  shown[column - 1] = glyph.Blank() && style == 0 ? pens_.BlankKey(m.pen) : pens_.KeyOf(cell);
  if (last > column) shown[last - 1] = pens_.KeyOf(screen.At(last, row));
  ++frame_.cells_sent;
  // At the right margin the terminal holds a pending wrap: position unknown.
  m.column = last < known_.columns ? last : kUnknown;
  m.wrap_pending = last >= known_.columns;
}

// Writing over one half of a wide character leaves the other half as the
// terminal makes it: not known.
void Sender::ForgetCutWide(CellKey* shown, int first, int last) const {
  if (first > 1 && shown[first - 1].Part() == cell_part::kTrail) shown[first - 2] = CellKey::Unknown();
  if (last < known_.screen_columns && shown[last - 1].Part() == cell_part::kLead) shown[last] = CellKey::Unknown();
}

void Sender::SetScrollRegion(int top, int bottom, std::string& out) {
  Modes& m = known_.modes;
  if (!caps_.scroll_region || (m.region_top == top && m.region_bottom == bottom)) return;
  out += caps_.scroll_region(top, bottom);
  m.region_top = top;
  m.region_bottom = bottom;
  // Setting a region moves the cursor: home where the terminal says so.
  m.column = m.row = caps_.region_homes_cursor ? 0 : kUnknown;
  m.wrap_pending = false;
}

void Sender::LeaveLineDrawing(std::string& out) {
  if (known_.modes.line_drawing) out += caps_.exit_line_drawing;
  known_.modes.line_drawing = false;
}

EraseChoice Sender::ChooseErase(int count, bool reaches_end, int pen) const {
  EraseChoice choice;
  if (reaches_end && !caps_.erase_line.empty() && (known_.columns == known_.screen_columns || pen == kDefaultPen))
    choice = {caps_.erase_line.size(), true};
  if (caps_.erase_cells && count > 1) {
    const std::size_t cells = moves_.CapSize(Cap::kEraseCells, count);
    if (choice.size == 0 || cells < choice.size) choice = {cells, false};
  }
  return choice;
}

int Sender::Erase(const EraseChoice& choice, int column, int row, int count, std::string& out) {
  // Erased cells are plain blanks whatever the style.
  if (known_.modes.style & text_style::kUnderline) SetStyle(0, out);
  if (choice.to_line_end) out += caps_.erase_line;
  else moves_.AppendCap(Cap::kEraseCells, out, count);
  const int last = choice.to_line_end ? known_.screen_columns : column + count - 1;
  CellKey* shown = known_.Row(row);
  ForgetCutWide(shown, column, last);
  std::fill(shown + column - 1, shown + last, pens_.BlankKey(known_.modes.pen));
  frame_.cells_erased += last - column + 1;
  return last;
}

}  // namespace platform
