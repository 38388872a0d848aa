#include "platform/terminal/frame_limit.h"

#include <algorithm>

namespace platform {

std::size_t FrameLimit::OfRow(const Screen& screen, int row) const {
  std::size_t limit = 0;
  // Where the cursor is after the last run: past its last cell, or, when
  // the run ended in blanks that an erase could clear, possibly where that
  // erase started (an erase leaves the cursor in place).
  const Modes& m = known_.modes;
  int from_column = m.column, from_row = m.row, erase_from = kUnknown, pen = m.pen;
  auto glyph_size = [this, &screen](const Cell& c) -> std::size_t {
    return caps_.GlyphOf(screen, c, pens_.Hidden(c.attr)).size;
  };
  const CellKey* shown = known_.Row(row);
  auto changed = [&](int column) { return !shown[column - 1].Matches(pens_.KeyOf(screen.At(column, row))); };
  for (int column = 1; column <= known_.screen_columns;) {
    if (!changed(column)) {
      ++column;
      continue;
    }
    // Into a run of changes from either place the cursor may be: the
    // cheapest of a move, rewriting the unchanged cells before it on the
    // same row, and moving to the row's start and rewriting from there.
    auto rewrite = [&](int first) {
      std::size_t bytes = 0;
      for (int c = first; c < column; ++c) bytes += glyph_size(screen.At(c, row));
      return bytes;
    };
    auto entry = [&](int at_column) {
      auto move = [&](int to_column) -> std::size_t {
        if (at_column == to_column && from_row == row - 1) return 0;
        return moves_.CostFrom(known_, at_column, from_row, true, to_column, row - 1);
      };
      std::size_t least = move(column - 1);
      if (from_row != kUnknown && at_column != kUnknown && at_column < column - 1) {
        if (from_row == row - 1) {
          least = std::min(least, rewrite(at_column + 1));
        } else if (const std::size_t vertical = moves_.VerticalCost(known_, from_row, row - 1);
                   vertical != CursorMoves::kNoMove) {
          least = std::min(least, vertical + rewrite(at_column + 1));
        }
      }
      if (column > 1) least = std::min(least, move(0) + rewrite(1));
      return least;
    };
    std::size_t cost = entry(from_column);
    if (erase_from != kUnknown) cost = std::min(cost, entry(erase_from));
    limit += cost;
    int end = column;
    erase_from = kUnknown;
    while (end <= known_.screen_columns && changed(end)) {
      const Cell& cell = screen.At(end, row);
      const int want = pens_.PenFor(cell, pen);
      if (want != pen) limit += pens_.ChangeSize(pen, want);
      pen = want;
      // A run of like blanks (unchanged ones inside it too) costs its
      // changed blanks or its erase, whichever is less.
      int last = end, reach = end;
      const int erase_pen = pens_.ErasePen(cell);
      if (erase_pen != kNoErase) {
        while (reach < known_.screen_columns && pens_.KeyOf(screen.At(reach + 1, row)).Matches(pens_.KeyOf(cell))) {
          ++reach;
          if (changed(reach)) last = reach;
        }
      }
      std::size_t cells = 0;
      for (int c = end; c <= last; ++c) cells += changed(c) ? glyph_size(screen.At(c, row)) : 0;
      std::size_t erase = cells;
      if (erase_pen != kNoErase) {
        if (const EraseChoice choice = sender_.ChooseErase(last - end + 1, reach == known_.screen_columns, erase_pen);
            choice.size != 0)
          erase = std::min(erase, choice.size);
      }
      limit += erase;
      erase_from = erase < cells || (last > end && erase == cells) ? end - 1 : kUnknown;
      end = last + 1;
    }
    from_column = end - 1 < known_.columns ? end - 1 : kUnknown;
    from_row = row - 1;
    column = end;
  }
  return limit;
}

}  // namespace platform
