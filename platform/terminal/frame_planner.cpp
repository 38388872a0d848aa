#include "platform/terminal/frame_planner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A full redraw sends about three bytes a cell: the buffer grows once.
constexpr int kFullRedrawBytesPerCell = 3;
// The scrolling region is set to a block of like rows from three rows on:
// scrolling fewer moves too little text to pay for the region.
constexpr int kLeastScrolledBlock = 3;
// A cursor of four scan lines or more is shown as a block, a thinner one
// as an underline.
constexpr int kLeastBlockCursor = 4;

}  // namespace

void FramePlanner::Invalidate() {
  valid_ = false;
  hints_.clear();
  Modes& m = known_.modes;
  m.column = m.row = kUnknown;
  m.pen = kUnknown;
  m.line_drawing = true;  // sends the switch back to the normal set once
  m.cursor_visible = kUnknown;
  m.cursor_style = kUnknown;
  m.region_top = m.region_bottom = kUnknown;
}

void FramePlanner::NoteScroll(int top, int bottom, int lines) {
  if (valid_ && lines != 0) hints_.push_back(Hint{top, bottom, lines});
}

int FramePlanner::FirstDrawnPen(const Screen& screen, int first, int look) const {
  for (int row = std::max(first, 1); row <= known_.screen_rows; ++row) {
    if (known_.Unchanged(screen, row)) continue;
    const CellKey* shown = known_.Row(row);
    for (int column = 1; column <= known_.screen_columns; ++column) {
      const Cell& cell = screen.At(column, row);
      const CellKey key = pens_.KeyOf(cell);
      if (shown[column - 1].Matches(key)) continue;
      if (key.ByLook() && pens_.LookOf(pens_.PenOf(cell)) == look) continue;
      return pens_.PenOf(cell);
    }
  }
  return kUnknown;
}

int FramePlanner::CommonestErasePen(const Screen& screen, int first, int last) {
  // Beyond the cells the terminal stays in its default colours.
  if (!caps_.background_erase || known_.columns != known_.screen_columns) return kDefaultPen;
  return erase_pens_.OfRows(screen, first, last);
}

void FramePlanner::FullClear(const Screen& screen, int screen_rows, std::string& out) {
  // The scrolling region is set anew: to the frame's longest block of
  // like rows, where later scrolls and blanking take place, else to the
  // whole screen.
  if (const Block block = LongestBlock(screen, screen_rows); block.bottom - block.top + 1 >= kLeastScrolledBlock)
    sender_.SetScrollRegion(block.top - 1, block.bottom - 1, out);
  else sender_.ResetScrollRegion(out);
  int pen = CommonestErasePen(screen, 1, screen_rows);
  known_.shown.assign(static_cast<std::size_t>(known_.screen_columns * screen_rows), pens_.BlankKey(pen));
  known_.origin.assign(static_cast<std::size_t>(screen_rows), kUnknown);
  if (const int erasing = pens_.ErasingPen(pen, known_.modes.pen, FirstDrawnPen(screen, 1, pens_.LookOf(pen)));
      erasing != pen) {
    pen = erasing;
    std::fill(known_.shown.begin(), known_.shown.end(), pens_.BlankKey(pen));
  }
  sender_.SetPen(pen, out);
  sender_.LeaveLineDrawing(out);
  out += caps_.clear_all;
  known_.modes.column = 0;
  known_.modes.row = 0;
}

void FramePlanner::Notice(std::string_view text, int columns, int rows, std::string& out) {
  known_.rows = rows;
  sender_.ResetScrollRegion(out);
  sender_.SetPen(kDefaultPen, out);
  sender_.LeaveLineDrawing(out);
  out += caps_.clear_all;
  out += text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  known_.modes.column = known_.modes.row = kUnknown;
  valid_ = false;
  hints_.clear();
}

void FramePlanner::Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out) {
  const std::size_t start = out.size();
  frame_ = FrameCounters{};
  // What is worked out from the cells holds for this presentation only.
  rows_.Begin();
  erase_pens_.Forget();
  int screen_rows = std::min(screen.Rows(), rows);
  const int screen_columns = screen.Columns();
  // A text number given to other text: what the terminal shows is not known.
  const bool texts_renumbered = screen.TextGeneration() != text_generation_;
  text_generation_ = screen.TextGeneration();
  bool full = !valid_ || !pens_.Ready() || mode != pens_.Mode() || columns != known_.columns || rows != known_.rows ||
              screen_rows != known_.screen_rows || screen_columns != known_.screen_columns || texts_renumbered;
  if (full) {
    out.reserve(out.size() + static_cast<std::size_t>(screen_columns * screen_rows) * kFullRedrawBytesPerCell);
    out += caps_.begin_sync;
    if (rows != known_.rows) known_.modes.region_top = known_.modes.region_bottom = kUnknown;
    known_.columns = columns;
    known_.rows = rows;
    known_.screen_rows = screen_rows;
    known_.screen_columns = screen_columns;
    if (pens_.SetUp(mode, caps_)) known_.modes.pen = kUnknown;  // pens mean other things now
    FullClear(screen, screen_rows, out);
    hints_.clear();
  }
  std::vector<Hint> hints;
  for (const Hint& hint : hints_) {
    const int count = std::abs(hint.lines);
    if (hint.top >= 1 && hint.bottom <= screen_rows && count > 0 && count < hint.bottom - hint.top + 1)
      hints.push_back(hint);
  }
  hints_.clear();
  frame_.limit = out.size() - start;  // what the clear took
  if (full) DrawPlan(screen, screen_rows, Plan{}, out);
  else DrawCheapest(screen, screen_rows, std::move(hints), out);
  if (full) out += caps_.end_sync;
  valid_ = true;
  // Every row now shows the frame's own cells.
  known_.presented.resize(static_cast<std::size_t>(screen.Columns() * screen_rows));
  std::memcpy(known_.presented.data(), &screen.At(1, 1), known_.presented.size() * sizeof(Cell));
  for (int row = 1; row <= screen_rows; ++row) known_.origin[static_cast<std::size_t>(row - 1)] = row;
  frame_.bytes = out.size() - start;
}

void FramePlanner::DrawRows(const Screen& screen, int first, int last, std::string& out) {
  for (int row = first; row <= last; ++row) rows_.Draw(screen, row, out);
}

// One way to draw the frame: its scrolls, then every row; or the rows the
// scrolls leave alone first (those below, then those above), then the
// scrolls and the rows they move. Then the cursor.
void FramePlanner::DrawPlan(const Screen& screen, int screen_rows, const Plan& plan, std::string& out) {
  int top = screen_rows + 1, bottom = 0;
  for (const Hint& scroll : plan.scrolls) {
    top = std::min(top, scroll.top);
    bottom = std::max(bottom, scroll.bottom);
  }
  const bool apart = plan.outside_first && top <= bottom;
  if (apart) {
    DrawRows(screen, bottom + 1, screen_rows, out);
    DrawRows(screen, 1, top - 1, out);
  }
  const std::size_t before = out.size();
  for (const Hint& scroll : plan.scrolls) ApplyScroll(screen, scroll, screen_rows, apart ? top : 1, out);
  frame_.limit += out.size() - before;
  if (apart) DrawRows(screen, top, bottom, out);
  else DrawRows(screen, 1, screen_rows, out);
  PlaceCursor(screen, out);
}

// Draws the frame the cheapest way of those tried: with the scrolls the
// screen noted, or else over what the terminal shows or after scrolling a
// block of rows (BlockPlans); each with the rows drawn in order or those
// outside the scrolled rows first. Each plan is drawn into a trial buffer
// from the same knowledge of the terminal and the shortest is sent; the
// frame's limit is the least of the plans' limits.
void FramePlanner::DrawCheapest(const Screen& screen, int screen_rows, std::vector<Hint> hints, std::string& out) {
  std::vector<Plan> plans;
  if (!hints.empty()) {
    plans.push_back(Plan{hints, false});
  } else {
    plans.push_back(Plan{});
    for (const Hint& block : BlockPlans(screen, screen_rows)) plans.push_back(Plan{{block}, false});
  }
  for (std::size_t i = 0, n = plans.size(); i < n; ++i) {
    if (!plans[i].scrolls.empty()) plans.push_back(Plan{plans[i].scrolls, true});
  }
  if (plans.size() == 1) {
    DrawPlan(screen, screen_rows, plans[0], out);
    return;
  }
  Snapshot& before = trial_before_;
  SaveInto(known_, before);
  const FrameCounters counted_before = frame_;
  std::string best;
  Snapshot& chosen = trial_chosen_;
  FrameCounters counted_chosen = counted_before;
  std::size_t least_limit = 0;
  bool chosen_is_last = false;  // the plan chosen is the one drawn last
  rows_.KeepDrawnRows(true);
  // Last first: of plans that send as much the earlier is chosen, and the
  // first is the plan chosen most often, which then needs no taking back.
  for (std::size_t i = plans.size(); i-- > 0;) {
    const bool first_drawn = i + 1 == plans.size();
    if (!first_drawn) {
      Restore(known_, before);
      frame_ = counted_before;
    }
    std::string trial;
    DrawPlan(screen, screen_rows, plans[i], trial);
    least_limit = first_drawn ? frame_.limit : std::min(least_limit, frame_.limit);
    chosen_is_last = first_drawn || trial.size() <= best.size();
    if (chosen_is_last) {
      best = std::move(trial);
      if (i > 0) {
        SaveInto(known_, chosen);
        counted_chosen = frame_;
      }
    }
  }
  rows_.KeepDrawnRows(false);
  if (!chosen_is_last) {
    Restore(known_, chosen);
    frame_ = counted_chosen;
  }
  frame_.limit = least_limit;
  out += best;
}

// The longest run of rows whose blanks erase to one pen.
FramePlanner::Block FramePlanner::LongestBlock(const Screen& screen, int screen_rows) {
  Block block;
  for (int row = 1, run_start = 1, run_pen = kNoErase; row <= screen_rows; ++row) {
    int row_pen = erase_pens_.OfRow(screen, row);
    if (pens_.LookOf(row_pen) != pens_.LookOf(run_pen) || row == 1) {
      run_start = row;
      run_pen = row_pen;
    }
    if (run_pen != kNoErase && row - run_start > block.bottom - block.top) block = Block{run_start, row, run_pen};
  }
  return block;
}

// Scrolls worth a trial before the cells are drawn, for the longest block
// of rows whose blanks erase to one pen, when most of its rows change and
// what a scroll brings in takes that pen: the block blanked (a scroll by
// its height), and the shift that keeps the most of its text in place.
std::vector<FramePlanner::Hint> FramePlanner::BlockPlans(const Screen& screen, int screen_rows) {
  std::vector<Hint> plans;
  if (!caps_.scroll_region || (caps_.index.empty() && !caps_.scroll_up)) return plans;
  const auto [top, bottom, pen] = LongestBlock(screen, screen_rows);
  const int span = bottom - top + 1;
  if (span < kLeastScrolledBlock || pens_.LookOf(CommonestErasePen(screen, top, bottom)) != pens_.LookOf(pen))
    return plans;
  // Each row as one number, so that rows are compared at once.
  const int columns = known_.screen_columns;
  auto row_hash = [columns](const CellKey* keys) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < columns; ++i) hash = (hash ^ keys[i].Look().Bits()) * 1099511628211ull;
    return hash;
  };
  auto at = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<std::uint64_t> want(at(span)), have(at(span));
  std::vector<int> text(at(span));
  std::vector<CellKey> keys(static_cast<std::size_t>(columns));
  int changed = 0;
  for (int i = 0; i < span; ++i) {
    const int row = top + i;
    for (int column = 1; column <= columns; ++column) {
      keys[at(column - 1)] = pens_.KeyOf(screen.At(column, row));
      if (!keys[at(column - 1)].Matches(pens_.BlankKey(pen))) ++text[at(i)];
    }
    const CellKey* shown = known_.Row(row);
    want[at(i)] = row_hash(keys.data());
    have[at(i)] = row_hash(shown);
    if (!std::equal(keys.begin(), keys.end(), shown, [](CellKey a, CellKey b) { return a.Matches(b); })) ++changed;
  }
  // Most of the block's rows change.
  if (changed * 2 < span) return plans;
  plans.push_back(Hint{top, bottom, -span});
  // Shift s: the row i + s of the terminal's block is wanted at row i.
  int best_shift = 0, best_kept = 0;
  for (int shift = 1 - span; shift < span; ++shift) {
    int kept = 0;
    for (int i = std::max(0, -shift); i < span && i + shift < span; ++i) {
      if (text[at(i)] > 0 && want[at(i)] == have[at(i + shift)]) kept += text[at(i)];
    }
    if (shift != 0 && kept > best_kept) {
      best_kept = kept;
      best_shift = shift;
    }
  }
  if (best_kept > 0) plans.push_back(Hint{top, bottom, -best_shift});
  return plans;
}

void FramePlanner::ApplyScroll(const Screen& screen, const Hint& hint, int rows, int drawn_from, std::string& out) {
  int count = std::abs(hint.lines);
  int span = hint.bottom - hint.top + 1;
  if (hint.top < 1 || hint.bottom > rows || count > span || !caps_.scroll_region) return;
  const std::string& step = hint.lines < 0 ? caps_.index : caps_.reverse_index;
  const Cap counted = hint.lines < 0 ? Cap::kScrollUp : Cap::kScrollDown;
  const std::size_t counted_size = moves_.CapSize(counted, count);
  const bool use_counted =
      counted_size != 0 && (step.empty() || counted_size < step.size() * static_cast<std::size_t>(count));
  if (step.empty() && !use_counted) return;
  ++frame_.scrolls;
  // The rows that come in, blank in the pen at the time: the commonest
  // blank of where they land, so that most of their cells are done.
  int first_new = hint.lines < 0 ? hint.bottom - count + 1 : hint.top;
  int pen = CommonestErasePen(screen, first_new, first_new + count - 1);
  // The same move on the copy of what the terminal shows, first: the pen
  // may then be the one of the first cell drawn after it.
  const int columns = known_.screen_columns;
  auto row_start = [columns](int r) { return static_cast<std::ptrdiff_t>((r - 1) * columns); };
  auto first = known_.shown.begin() + row_start(hint.top);
  auto last = known_.shown.begin() + row_start(hint.bottom + 1);
  std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(count) * columns;
  auto new_rows = hint.lines < 0 ? last - shift : first;
  if (hint.lines < 0) std::move(first + shift, last, first);
  else std::move_backward(first, last - shift, last);
  std::fill(new_rows, new_rows + shift, pens_.BlankKey(pen));
  auto origin_top = known_.origin.begin() + (hint.top - 1), origin_end = known_.origin.begin() + hint.bottom;
  if (hint.lines < 0) std::fill(std::move(origin_top + count, origin_end, origin_top), origin_end, kUnknown);
  else std::fill(origin_top, std::move_backward(origin_top, origin_end - count, origin_end), kUnknown);
  if (const int erasing = pens_.ErasingPen(pen, known_.modes.pen, FirstDrawnPen(screen, drawn_from, pens_.LookOf(pen)));
      erasing != pen) {
    pen = erasing;
    std::fill(new_rows, new_rows + shift, pens_.BlankKey(pen));
  }
  sender_.SetScrollRegion(hint.top - 1, hint.bottom - 1, out);
  // The scrolling steps work in any column at the region's edge; the
  // counted scroll works on the region wherever the cursor is.
  int row = hint.lines < 0 ? hint.bottom - 1 : hint.top - 1;
  if (!use_counted && (known_.modes.column == kUnknown || known_.modes.row != row)) sender_.MoveTo(0, row, out);
  sender_.SetPen(pen, out);
  known_.modes.wrap_pending = false;  // whether a scroll keeps the wrap is not known
  if (use_counted) moves_.AppendCap(counted, out, count);
  else
    for (int i = 0; i < count; ++i) out += step;
}

void FramePlanner::PlaceCursor(const Screen& screen, std::string& out) {
  bool visible = screen.CursorVisible();
  Modes& m = known_.modes;
  if (visible) {
    int column = std::clamp(screen.CursorColumn(), 1, known_.screen_columns);
    int row = std::clamp(screen.CursorRow(), 1, known_.screen_rows);
    // Some terminals draw the cursor in its cell's foreground colour: a
    // blank under it that shows another foreground is written again.
    if (known_.Row(row)[column - 1] != pens_.KeyOf(screen.At(column, row))) {
      sender_.MoveTo(column - 1, row - 1, out);
      sender_.WriteCell(screen, column, row, out, true);
    }
    sender_.MoveTo(column - 1, row - 1, out);
    int style = screen.CursorBottom() - screen.CursorTop() + 1 >= kLeastBlockCursor ? 2 : 4;
    if (caps_.cursor_style && style != m.cursor_style) {
      out += caps_.cursor_style(style);
      m.cursor_style = style;
    }
  }
  if (static_cast<int>(visible) != m.cursor_visible) {
    out += visible ? caps_.show_cursor : caps_.hide_cursor;
    m.cursor_visible = visible;
  }
}

}  // namespace platform
