#include "platform/terminal/row_planner.h"

#include <algorithm>

namespace platform {
namespace {

// A span of changes is erased first only from nine cells on: its move,
// pen and erase cost some ten bytes, which fewer cells rarely save, and
// trying it draws the row twice.
constexpr int kLeastErasedSpan = 9;
// Unchanged cells are rewritten rather than moved over for at most eight
// of them: each costs a byte at least, and the absolute move to any cell
// of a terminal of up to 99 rows and 80 columns costs eight at most.
constexpr int kMostRewritten = 8;
// The least that getting past cells in a row takes (one byte), and the
// least a change of pen does ("\x1b[1m").
constexpr std::size_t kLeastStep = 1, kLeastPenChange = 4;

}  // namespace

void RowPlanner::Begin() { std::fill(drawn_used_.begin(), drawn_used_.end(), 0); }

// A row already drawn from the same knowledge in this presentation is
// sent as it was.
void RowPlanner::Draw(const Screen& screen, int row, std::string& out) {
  if (p_.known.Unchanged(screen, row)) {
    p_.frame.cells_skipped += p_.known.screen_columns;
    return;
  }
  if (!keep_drawn_rows_) return DrawAnew(screen, row, out);
  const auto at = static_cast<std::size_t>(row);
  if (drawn_rows_.size() <= at) {
    drawn_rows_.resize(at + 1);
    drawn_used_.resize(at + 1);
  }
  std::vector<DrawnRow>& drawn = drawn_rows_[at];
  std::size_t& used = drawn_used_[at];
  for (std::size_t i = 0; i < used; ++i) {
    const DrawnRow& d = drawn[i];
    if (!Matches(p_.known, d.before)) continue;
    out += d.bytes;
    Restore(p_.known, d.after);
    p_.frame += d.counted;
    return;
  }
  // Kept in the room of a row drawn in an earlier presentation, if any.
  if (used == drawn.size()) drawn.emplace_back();
  DrawnRow& d = drawn[used++];
  SaveInto(p_.known, d.before, row);
  const std::size_t start = out.size();
  const FrameCounters counted = p_.frame;
  DrawAnew(screen, row, out);
  SaveInto(p_.known, d.after, row);
  d.bytes.assign(out, start);
  d.counted = p_.frame - counted;
}

// Draws a row over what it shows, or first erases the span of its changes
// in the row's commonest blank and then draws what is not blank there
// (passing over blanks with a move where that is cheaper), whichever
// sends less. Each plan's limit is counted from where the writer is; the
// row's limit is the lesser.
void RowPlanner::DrawAnew(const Screen& screen, int row, std::string& out) {
  const Pens& pens = p_.pens;
  const CellKey* shown = p_.known.Row(row);
  int first = 0, last = 0;
  for (int column = 1; column <= p_.known.screen_columns; ++column) {
    if (shown[column - 1].Matches(pens.KeyOf(screen.At(column, row)))) continue;
    if (first == 0) first = column;
    last = column;
  }
  const int pen = first > 0 && last - first + 1 >= kLeastErasedSpan ? p_.erase_pens.OfRow(screen, row) : kNoErase;
  const EraseChoice erase =
      pen != kNoErase ? p_.sender.ChooseErase(last - first + 1, last == p_.known.screen_columns, pen) : EraseChoice{};
  if (erase.size == 0) {
    if (count_limits_) p_.frame.limit += p_.limit.OfRow(screen, row);
    DrawOver(screen, row, out);
    return;
  }
  const int end = erase.to_line_end ? p_.known.screen_columns : last;
  // The least the erased plan can send: its way in, its erase, and a glyph
  // for each cell of the span that no erase can show.
  std::size_t erased_least = p_.sender.MoveCost(first - 1, row - 1) + erase.size;
  const int erasing = pens.ErasingPen(pen, p_.known.modes.pen);
  if (const int erase_class = pens.ClassOf(erasing); erase_class != p_.known.modes.pen)
    erased_least += pens.ChangeSize(p_.known.modes.pen, erase_class);
  Snapshot& before = before_;
  SaveInto(p_.known, before, row);
  const FrameCounters counted_before = p_.frame;
  std::string& over = over_;
  over.clear();
  if (count_limits_) p_.frame.limit += p_.limit.OfRow(screen, row);
  DrawOver(screen, row, over);
  // Unless the limit is counted, the erased plan is not tried when it
  // cannot send less.
  if (!count_limits_ && over.size() <= ErasedLeast(screen, row, first, end, pen, erasing, erased_least, over.size())) {
    out += over;
    return;
  }
  Snapshot& drawn_over = drawn_over_;
  SaveInto(p_.known, drawn_over, row);
  const FrameCounters counted_over = p_.frame;
  Restore(p_.known, before);
  p_.frame = counted_before;
  std::string& erased = erased_;
  erased.clear();
  p_.sender.MoveTo(first - 1, row - 1, erased);
  p_.sender.SetPen(erasing, erased);
  p_.sender.Erase(erase, first, row, last - first + 1, erased);
  p_.frame.limit += erased.size();
  if (count_limits_) p_.frame.limit += p_.limit.OfRow(screen, row);
  DrawOver(screen, row, erased);
  const std::size_t least_limit = std::min(p_.frame.limit, counted_over.limit);
  if (over.size() <= erased.size()) {
    Restore(p_.known, drawn_over);
    p_.frame = counted_over;
    out += over;
  } else {
    out += erased;
  }
  p_.frame.limit = least_limit;
}

// After the erase (which leaves the cursor at the span's start) the cells
// no erase shows are written; getting past the cells between them takes a
// step at least, and a change of pen too where the pen changes. Counted
// only until it reaches what drawing over sends.
std::size_t RowPlanner::ErasedLeast(const Screen& screen, int row, int first, int end, int pen, int erasing,
                                    std::size_t least, std::size_t over) const {
  const Pens& pens = p_.pens;
  int written = first - 1, written_pen = pens.ClassOf(erasing);
  for (int column = first; column <= end && least < over; ++column) {
    const Cell& cell = screen.At(column, row);
    const CellKey key = pens.KeyOf(cell);
    if (key.Matches(pens.BlankKey(pen)) || pens.ErasePen(cell) != kNoErase) continue;
    least += p_.caps.GlyphOf(screen, cell, pens.Hidden(cell.attr)).size;
    if (column > written + 1) least += kLeastStep;
    written = column;
    if (key.ByLook()) continue;  // a blank that may take another pen
    if (pens.PenOf(cell) != written_pen) least += kLeastPenChange;
    written_pen = pens.PenOf(cell);
  }
  return least;
}

void RowPlanner::DrawOver(const Screen& screen, int row, std::string& out) {
  const Pens& pens = p_.pens;
  Sender& sender = p_.sender;
  Modes& m = p_.known.modes;
  CellKey* shown = p_.known.Row(row);
  for (int column = 1; column <= p_.known.screen_columns; ++column) {
    const Cell& cell = screen.At(column, row);
    const CellKey key = pens.KeyOf(cell);
    if (shown[column - 1].Matches(key)) {
      ++p_.frame.cells_skipped;
      continue;
    }
    // Most cells: a one-byte glyph right where the cursor is, in the pen
    // and style sent last, short of the right margin.
    if (const Glyph& glyph = (*p_.caps.glyphs)[cell.ch];
        !cell.IsText() && m.column == column - 1 && m.row == row - 1 && column < p_.known.columns && glyph.size == 1 &&
        !glyph.line_drawing && !key.ByLook() && !pens.Hidden(cell.attr) && pens.PenOf(cell) == m.pen &&
        pens.StyleOf(cell) == m.style && !m.line_drawing) {
      out.push_back(glyph.code[0]);
      shown[column - 1] = key;
      ++p_.frame.cells_sent;
      m.column = column;
      m.wrap_pending = false;
      continue;
    }
    if (EraseRun(screen, row, column, out)) continue;
    // The trail of a wide character is sent with its lead, written again.
    if (cell.Part() == cell_part::kTrail && !pens.Hidden(cell.attr)) {
      sender.MoveTo(column - 2, row - 1, out);
      sender.WriteCell(screen, column - 1, row, out);
      continue;
    }
    // Unchanged cells before this one are sent again when that is
    // cheaper than moving over them (colour changes included): from the
    // cursor's column, on this row or after a move straight up or down to
    // it, or from the row's start.
    const int target = pens.PenFor(cell, m.pen);
    std::size_t least = sender.MoveCost(column - 1, row - 1) + (m.pen != target ? pens.ChangeSize(m.pen, target) : 0);
    int rewrite_from = 0;
    auto consider = [&](int first, std::size_t reach) {
      if (first >= column || column - first > kMostRewritten) return;
      if (screen.At(first, row).Part() == cell_part::kTrail) return;  // inside a wide character
      const std::size_t cost = reach + RewriteCost(screen, row, first, column);
      if (cost < least) {
        least = cost;
        rewrite_from = first;
      }
    };
    if (m.column != kUnknown && m.row != kUnknown && m.column < column - 1) {
      if (m.row == row - 1) {
        consider(m.column + 1, 0);
      } else if (const std::size_t vertical = p_.moves.VerticalCost(p_.known, m.row, row - 1);
                 vertical != CursorMoves::kNoMove) {
        consider(m.column + 1, vertical);
      }
    }
    if (m.row != row - 1 || m.column == kUnknown) consider(1, sender.MoveCost(0, row - 1));
    if (rewrite_from > 0) {
      sender.MoveTo(rewrite_from - 1, row - 1, out);
      for (int c = rewrite_from; c < column; ++c) {
        if (screen.At(c, row).Part() != cell_part::kTrail || pens.Hidden(screen.At(c, row).attr))
          sender.WriteCell(screen, c, row, out);
      }
    }
    sender.MoveTo(column - 1, row - 1, out);
    sender.WriteCell(screen, column, row, out);
  }
}

// What writing the cells first..column-1 of a row costs from the pen and
// character set now, with the change to the pen of `column` after them.
std::size_t RowPlanner::RewriteCost(const Screen& screen, int row, int first, int column) const {
  const Pens& pens = p_.pens;
  std::size_t bytes = 0;
  int pen = p_.known.modes.pen;
  bool drawing = p_.known.modes.line_drawing;
  for (int c = first; c < column; ++c) {
    const Cell& cell = screen.At(c, row);
    const CellGlyph glyph = p_.caps.GlyphOf(screen, cell, pens.Hidden(cell.attr));
    const int want = pens.PenFor(cell, pen);
    if (want != pen) bytes += pens.ChangeSize(pen, want);
    if (glyph.line_drawing != drawing)
      bytes += (glyph.line_drawing ? p_.caps.enter_line_drawing : p_.caps.exit_line_drawing).size();
    pen = want;
    drawing = glyph.line_drawing;
    bytes += glyph.size;
  }
  const int target = pens.PenFor(screen.At(column, row), pen);
  if (pen != target) bytes += pens.ChangeSize(pen, target);
  return bytes;
}

bool RowPlanner::EraseRun(const Screen& screen, int row, int& column, std::string& out) {
  const Pens& pens = p_.pens;
  const Cell& cell = screen.At(column, row);
  const int pen = pens.ErasePen(cell);
  if (pen == kNoErase) return false;
  const CellKey key = pens.KeyOf(cell);
  const CellKey* shown = p_.known.Row(row);
  int end = column, last_changed = column;
  while (end < p_.known.screen_columns && pens.KeyOf(screen.At(end + 1, row)).Matches(key)) {
    ++end;
    if (!shown[end - 1].Matches(key)) last_changed = end;
  }
  const int count = last_changed - column + 1;
  const EraseChoice erase = p_.sender.ChooseErase(count, end == p_.known.screen_columns, pen);
  if (erase.size == 0 || EraseCost(screen, row, column, last_changed, erase) >= static_cast<std::size_t>(count))
    return false;
  p_.sender.MoveTo(column - 1, row - 1, out);
  p_.sender.SetPen(pens.ErasingPen(pen, p_.known.modes.pen), out);
  column = p_.sender.Erase(erase, column, row, count, out);
  return true;
}

// An erase of cells leaves the cursor where it began, blanks leave it
// after them: the erase also pays for the longer way on to the row's next
// change, when there is one.
std::size_t RowPlanner::EraseCost(const Screen& screen, int row, int column, int last, const EraseChoice& erase) const {
  if (erase.to_line_end) return erase.size;
  const CellKey* shown = p_.known.Row(row);
  int next = last + 1;
  while (next <= p_.known.screen_columns && shown[next - 1].Matches(p_.pens.KeyOf(screen.At(next, row)))) ++next;
  if (next > p_.known.screen_columns) return erase.size;
  const std::size_t from_start = p_.moves.CostBetween(p_.known, column - 1, row - 1, next - 1, row - 1);
  const std::size_t from_end = next - 1 == last ? 0 : p_.moves.CostBetween(p_.known, last, row - 1, next - 1, row - 1);
  return erase.size + (from_start > from_end ? from_start - from_end : 0);
}

}  // namespace platform
