#include "platform/terminal/cursor_moves.h"

#include <cassert>
#include <type_traits>

namespace platform {
namespace {

template <typename Priced>
Priced Joined(Priced first, const Priced& then) {
  if constexpr (std::is_same_v<Priced, Move>) {
    // No more than four pieces in all.
    for (int i = 0; i < then.count; ++i)
      first.pieces[static_cast<std::size_t>(first.count++)] = then.pieces[static_cast<std::size_t>(i)];
  }
  first.size += then.size;
  return first;
}

// Keeps the shorter of the two, a move that does not exist being empty.
template <typename Priced>
void KeepShorter(Priced& best, const Priced& move) {
  if (move.size != 0 && move.size < best.size) best = move;
}

// The shortest of the ways an Each...Move function gives, made when it is
// a Move; nullopt when there is none.
template <typename Priced, typename Ways>
std::optional<Priced> Shortest(Ways ways) {
  std::optional<Priced> best;
  std::size_t best_size = static_cast<std::size_t>(-1);
  ways([&](std::size_t size, const auto& make) {
    if (size == 0 || size >= best_size) return;
    best_size = size;
    if constexpr (std::is_same_v<Priced, Move>) best = make();
    else best = Priced{size};
  });
  return best;
}

}  // namespace

template <typename Priced>
Priced CursorMoves::StepMove(Move::Step step, int repeat) const {
  Priced move;
  if constexpr (std::is_same_v<Priced, Move>) {
    move.pieces[0].step = step;
    move.pieces[0].repeat = repeat;
    move.count = 1;
  }
  move.size = StepText(step).size() * static_cast<std::size_t>(repeat);
  return move;
}

template <typename Priced>
Priced CursorMoves::CapMove(Cap cap, int a, int b) const {
  Priced move;
  if constexpr (std::is_same_v<Priced, Move>) {
    move.pieces[0] = Move::Piece{Move::Step::kNone, 1, cap, a, b};
    move.count = 1;
  }
  move.size = CapSize(cap, a, b);
  return move;
}

void CursorMoves::Append(const Move& move, std::string& out) const {
  for (int i = 0; i < move.count; ++i) {
    const Move::Piece& piece = move.pieces[static_cast<std::size_t>(i)];
    if (piece.step == Move::Step::kNone) CapString(piece.cap).AppendTo(out, piece.a, piece.b);
    else
      for (int n = 0; n < piece.repeat; ++n) out += StepText(piece.step);
  }
}

// The shortest way from one cell to another (0-based): the absolute move,
// or a move along the column followed by one along the row. Neither part
// touches the other's axis, so each is the cheapest of its own kind.
template <typename Priced>
Priced CursorMoves::Cheapest(const Known& known, int from_column, int from_row, int column, int row) const {
  Priced best = CapMove<Priced>(Cap::kCursorTo, row, column);
  std::optional<Priced> vertical = Vertical<Priced>(known, from_row, row);
  if (!vertical || vertical->size >= best.size) return best;
  std::optional<Priced> horizontal = Horizontal<Priced>(from_column, column);
  if (horizontal && vertical->size + horizontal->size < best.size) best = Joined(*vertical, *horizontal);
  return best;
}

template <typename Priced>
Priced CursorMoves::From(const Known& known, int from_column, int from_row, bool wrap, int column, int row) const {
  if (from_column != kUnknown && from_row != kUnknown)
    return Cheapest<Priced>(known, from_column, from_row, column, row);
  Priced best = CapMove<Priced>(Cap::kCursorTo, row, column);
  if (wrap && from_row != kUnknown) {
    // A carriage return, or a move to the column (either ends the wrap),
    // then along the column.
    if (!caps_.line_start.empty())
      KeepShorter(best,
                  Joined(StepMove<Priced>(Move::Step::kLineStart), Cheapest<Priced>(known, 0, from_row, column, row)));
    const Priced to_column = CapMove<Priced>(Cap::kColumnTo, column);
    std::optional<Priced> vertical = Vertical<Priced>(known, from_row, row);
    if (to_column.size != 0 && vertical) KeepShorter(best, Joined(to_column, *vertical));
  }
  return best;
}

// A Move is made each time; a Price comes from the table once worked out.
template <typename Priced>
std::optional<Priced> CursorMoves::Vertical(const Known& known, int from_row, int row) const {
  if (row == from_row) return Priced{};
  auto counted = [&] {
    return Shortest<Priced>([&](const auto& each) { EachVerticalMove(known, from_row, row, each); });
  };
  const int rows = known.rows;
  if constexpr (std::is_same_v<Priced, Price>) {
    if (from_row >= 0 && row >= 0 && from_row < rows && row < rows) {
      const Modes& modes = known.modes;
      if (vertical_sizes_top_ != modes.region_top || vertical_sizes_bottom_ != modes.region_bottom ||
          vertical_sizes_rows_ != rows) {
        vertical_sizes_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rows), kSizeUnknown);
        vertical_sizes_top_ = modes.region_top;
        vertical_sizes_bottom_ = modes.region_bottom;
        vertical_sizes_rows_ = rows;
      }
      const std::size_t at =
          static_cast<std::size_t>(from_row) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row);
      return Kept(vertical_sizes_[at], counted);
    }
  }
  return counted();
}

template <typename Priced>
std::optional<Priced> CursorMoves::Horizontal(int from_column, int column) const {
  if (column == from_column) return Priced{};
  auto counted = [&] {
    return Shortest<Priced>([&](const auto& each) { EachHorizontalMove(from_column, column, each); });
  };
  if constexpr (std::is_same_v<Priced, Price>) {
    if (from_column >= 0 && column >= 0 && from_column <= kColumns && column < kColumns) {
      if (horizontal_sizes_.empty())
        horizontal_sizes_.assign(static_cast<std::size_t>((kColumns + 1) * kColumns), kSizeUnknown);
      return Kept(horizontal_sizes_[static_cast<std::size_t>(from_column * kColumns + column)], counted);
    }
  }
  return counted();
}

// A price from a table, worked out by `counted` the first time.
template <typename Counted>
std::optional<CursorMoves::Price> CursorMoves::Kept(std::uint8_t& kept, Counted counted) {
  if (kept == kSizeUnknown) {
    const std::optional<Price> price = counted();
    if (price && price->size >= kSizeUnknown) return price;  // too large to keep
    kept = price ? static_cast<std::uint8_t>(price->size) : kSizeNone;
  }
  if (kept == kSizeNone) return std::nullopt;
  return Price{kept};
}

// Each way down or up from one row to another, the column kept, that is
// known to be safe: its size (0 when the terminal has no such way) and how
// to make it.
template <typename Each>
void CursorMoves::EachVerticalMove(const Known& known, int from_row, int row, Each each) const {
  using Step = Move::Step;
  const int down = row - from_row;
  bool feeds_safe = down > 0;
  for (int r = from_row; r < row && feeds_safe; ++r) feeds_safe = LineFeedSafe(known, r);
  if (feeds_safe) each(RepeatedSize(Step::kDownOne, down), [=, this] { return StepMove<Move>(Step::kDownOne, down); });
  if (StaysClearOfMargins(known, from_row, row)) {
    if (down == -1)
      each(StepText(Step::kUpOne).size(), [this] { return StepMove<Move>(Step::kUpOne); });  // straight up
    if (down < -1) each(CapSize(Cap::kUp, -down), [=, this] { return CapMove<Move>(Cap::kUp, -down); });
    // Straight down (never scrolls).
    if (down > 0) each(CapSize(Cap::kDown, down), [=, this] { return CapMove<Move>(Cap::kDown, down); });
  }
  each(CapSize(Cap::kRowTo, row), [=, this] { return CapMove<Move>(Cap::kRowTo, row); });  // row only
}

// Each way along the row from one column to another, as EachVerticalMove.
template <typename Each>
void CursorMoves::EachHorizontalMove(int from_column, int column, Each each) const {
  using Step = Move::Step;
  const int right = column - from_column;
  const std::size_t cr = caps_.line_start.size();
  if (column == 0) each(cr, [this] { return StepMove<Move>(Step::kLineStart); });  // CR: the row's start
  if (right > 0) {
    // A few steps right, or the counted move.
    each(RepeatedSize(Step::kRightOne, right), [=, this] { return StepMove<Move>(Step::kRightOne, right); });
    each(CapSize(Cap::kRight, right), [=, this] { return CapMove<Move>(Cap::kRight, right); });
  }
  if (right < 0) {
    each(RepeatedSize(Step::kLeftOne, -right), [=, this] { return StepMove<Move>(Step::kLeftOne, -right); });
    each(CapSize(Cap::kLeft, -right), [=, this] { return CapMove<Move>(Cap::kLeft, -right); });
  }
  // CR, then right.
  if (const std::size_t steps = CapSize(Cap::kRight, column); cr != 0 && column > 0 && steps != 0)
    each(cr + steps,
         [=, this] { return Joined(StepMove<Move>(Step::kLineStart), CapMove<Move>(Cap::kRight, column)); });
  each(CapSize(Cap::kColumnTo, column), [=, this] { return CapMove<Move>(Cap::kColumnTo, column); });  // column only
}

std::size_t CursorMoves::RepeatedSize(Move::Step one, int n) const {
  const std::size_t step = StepText(one).size();
  return step == 0 || n > 4 ? 0 : step * static_cast<std::size_t>(n);
}

const Move& CursorMoves::FromCursor(const Known& known, int column, int row) const {
  const Modes& m = known.modes;
  const Made key{m.column, m.row, m.wrap_pending, column, row, m.region_top, m.region_bottom, known.rows};
  if (!(key == made_)) {
    made_move_ = From<Move>(known, m.column, m.row, m.wrap_pending, column, row);
    made_ = key;
  }
  return made_move_;
}

std::size_t CursorMoves::CostFromCursor(const Known& known, int column, int row) const {
  const Modes& m = known.modes;
  if (m.column == column && m.row == row) return 0;
  const std::size_t size = From<Price>(known, m.column, m.row, m.wrap_pending, column, row).size;
  assert(size == From<Move>(known, m.column, m.row, m.wrap_pending, column, row).size);
  return size;
}

std::size_t CursorMoves::CostFrom(const Known& known, int from_column, int from_row, bool wrap, int column,
                                  int row) const {
  return From<Price>(known, from_column, from_row, wrap, column, row).size;
}

std::size_t CursorMoves::CostBetween(const Known& known, int from_column, int from_row, int column, int row) const {
  return Cheapest<Price>(known, from_column, from_row, column, row).size;
}

std::size_t CursorMoves::VerticalCost(const Known& known, int from_row, int row) const {
  const std::optional<Price> vertical = Vertical<Price>(known, from_row, row);
  return vertical ? vertical->size : kNoMove;
}

const std::string& CursorMoves::StepText(Move::Step step) const {
  static const std::string kNone;
  switch (step) {
    case Move::Step::kNone: break;
    case Move::Step::kLineStart: return caps_.line_start;
    case Move::Step::kLeftOne: return caps_.left_one;
    case Move::Step::kRightOne: return caps_.right_one;
    case Move::Step::kUpOne: return caps_.up_one;
    case Move::Step::kDownOne: return caps_.down_one;
  }
  return kNone;
}

const Parameterized& CursorMoves::CapString(Cap cap) const {
  switch (cap) {
    case Cap::kCursorTo: break;
    case Cap::kRight: return caps_.right;
    case Cap::kLeft: return caps_.left;
    case Cap::kUp: return caps_.up;
    case Cap::kDown: return caps_.down;
    case Cap::kColumnTo: return caps_.column_to;
    case Cap::kRowTo: return caps_.row_to;
    case Cap::kEraseCells: return caps_.erase_cells;
    case Cap::kScrollUp: return caps_.scroll_up;
    case Cap::kScrollDown: return caps_.scroll_down;
  }
  return caps_.cursor_to;
}

// A relative move up or down between these rows is not stopped at a
// margin of the scrolling region: a move up stops at the top margin when it
// starts at or below it, a move down at the bottom margin when it starts at
// or above it.
bool CursorMoves::StaysClearOfMargins(const Known& known, int from_row, int row) const {
  if (!caps_.scroll_region) return true;  // never set: the whole screen
  const Modes& m = known.modes;
  if (m.region_top == kUnknown) return false;
  if (row < from_row) return from_row < m.region_top || row >= m.region_top;
  return from_row > m.region_bottom || row <= m.region_bottom;
}

// A line feed in this row moves the cursor down without scrolling.
bool CursorMoves::LineFeedSafe(const Known& known, int row) const {
  return known.modes.region_bottom != kUnknown && row != known.modes.region_bottom && row < known.rows - 1;
}

}  // namespace platform
