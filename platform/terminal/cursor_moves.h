// Cursor moves: the ways the terminal's capabilities move the cursor, each
// priced in bytes, and the cheapest of them from one cell to another. A
// move is priced and made by the same code (Cheapest and the ways it tries
// are templates over Price and Move), so that the size the writer plans
// with is the size of the move it sends. Only the move that is sent is
// made; sizes along a row and along a column are kept in tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/caps.h"
#include "platform/terminal/known.h"

namespace platform {

// The counted capabilities, by name, so that a move keeps no pointer.
enum class Cap : std::uint8_t {
  kCursorTo,
  kRight,
  kLeft,
  kUp,
  kDown,
  kColumnTo,
  kRowTo,
  kEraseCells,
  kScrollUp,
  kScrollDown
};

// A cursor move as the pieces it is sent in, each a one-step move sent a
// few times or a capability with its numbers.
struct Move {
  enum class Step : std::uint8_t { kNone, kLineStart, kLeftOne, kRightOne, kUpOne, kDownOne };
  struct Piece {
    Step step = Step::kNone;  // kNone: the capability
    int repeat = 1;
    Cap cap = Cap::kCursorTo;
    int a = 0, b = 0;
  };
  std::array<Piece, 4> pieces{};
  int count = 0;
  std::size_t size = 0;
};

class CursorMoves {
 public:
  explicit CursorMoves(const TerminalCaps& caps) : caps_(caps) {}

  // The size of no move at all (where a function below finds none).
  static constexpr std::size_t kNoMove = static_cast<std::size_t>(-1);

  // The cheapest move from where the known cursor is to a cell (0-based),
  // and its size (0 when the cursor is there).
  const Move& FromCursor(const Known& known, int column, int row) const;
  std::size_t CostFromCursor(const Known& known, int column, int row) const;
  // The size of the cheapest move from a place (its column kUnknown after
  // a glyph in the last column, with `wrap` when the terminal holds the
  // wrap: a carriage return still takes the cursor to the row's start).
  std::size_t CostFrom(const Known& known, int from_column, int from_row, bool wrap, int column, int row) const;
  // Between two known cells.
  std::size_t CostBetween(const Known& known, int from_column, int from_row, int column, int row) const;
  // Down or up with the column kept; kNoMove when no such move is known
  // to be safe.
  std::size_t VerticalCost(const Known& known, int from_row, int row) const;
  void Append(const Move& move, std::string& out) const;

  // A capability with its numbers filled in; empty when the terminal has none.
  std::size_t CapSize(Cap cap, int a, int b = 0) const { return CapString(cap).Size(a, b); }
  void AppendCap(Cap cap, std::string& out, int a, int b = 0) const { CapString(cap).AppendTo(out, a, b); }

 private:
  // A move's size alone, priced by the code that makes moves.
  struct Price {
    std::size_t size = 0;
  };
  template <typename Priced>
  Priced StepMove(Move::Step step, int repeat = 1) const;
  template <typename Priced>
  Priced CapMove(Cap cap, int a, int b = 0) const;
  template <typename Priced>
  Priced Cheapest(const Known& known, int from_column, int from_row, int column, int row) const;
  template <typename Priced>
  Priced From(const Known& known, int from_column, int from_row, bool wrap, int column, int row) const;
  template <typename Priced>
  std::optional<Priced> Vertical(const Known& known, int from_row, int row) const;
  template <typename Priced>
  std::optional<Priced> Horizontal(int from_column, int column) const;
  template <typename Each>
  void EachVerticalMove(const Known& known, int from_row, int row, Each each) const;
  template <typename Each>
  void EachHorizontalMove(int from_column, int column, Each each) const;
  // The size of a one-step move sent n times; 0 (no such move) past four,
  // where the counted move is shorter ("\x1b[5C" against five "\x1b[C").
  std::size_t RepeatedSize(Move::Step one, int n) const;
  const std::string& StepText(Move::Step step) const;
  const Parameterized& CapString(Cap cap) const;
  bool StaysClearOfMargins(const Known& known, int from_row, int row) const;
  bool LineFeedSafe(const Known& known, int row) const;

  const TerminalCaps& caps_;
  // Sizes of the moves along a row by the two columns (for the writer's
  // life) and along a column by the two rows (for as long as the scrolling
  // region and the terminal's height stay). A size fits a byte; two values
  // a size cannot take mark one not worked out yet and no move.
  static constexpr std::uint8_t kSizeUnknown = 0xFE, kSizeNone = 0xFF;
  template <typename Counted>
  static std::optional<Price> Kept(std::uint8_t& kept, Counted counted);
  mutable std::vector<std::uint8_t> horizontal_sizes_, vertical_sizes_;
  mutable int vertical_sizes_top_ = kUnknown, vertical_sizes_bottom_ = kUnknown, vertical_sizes_rows_ = 0;
  // The move last made from where the cursor was, which is usually the
  // move then sent.
  struct Made {
    int from_column = kUnknown, from_row = kUnknown;
    bool wrap = false;
    int column = kUnknown, row = kUnknown, region_top = kUnknown, region_bottom = kUnknown, rows = 0;
    friend bool operator==(const Made&, const Made&) = default;
  };
  mutable Made made_;
  mutable Move made_move_;
};

}  // namespace platform
