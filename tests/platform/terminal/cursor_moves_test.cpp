// Cursor moves on each test terminal: the size a move is priced at is the
// size of the move made, and the move takes the cursor where it was asked
// to, from a known cell and from after a glyph in the last column, with
// and without a scrolling region.
#include "platform/terminal/cursor_moves.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_terminfo.h"
#include "tests/support/vterm_model.h"

// Last: term.h defines the long capability names as macros.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace platform {
namespace {

using CursorMovesOnTerminal = testsupport::OnTestTerminals;

struct Region {
  int top, bottom;  // 0-based; kUnknown: never set
};

TEST_P(CursorMovesOnTerminal, APricedMoveIsTheMoveMadeAndLandsWhereAsked) {
  std::string error;
  std::optional<TerminfoEntry> entry = LoadEntry(GetParam().name, error);
  ASSERT_TRUE(entry) << error;
  const TerminalCaps& caps = entry->caps;
  const CursorMoves moves(caps);
  constexpr int kRows = 25;
  const int places[] = {0, 1, 2, 5, 7, 12, 22, 23, 24};
  const int columns[] = {0, 1, 4, 8, 9, 40, 78, 79};
  for (Region region : {Region{0, kRows - 1}, Region{1, kRows - 2}, Region{kUnknown, kUnknown}}) {
    if (!caps.scroll_region && region.top != kUnknown) continue;
    Known known;
    known.columns = kColumns;
    known.rows = kRows;
    known.modes.region_top = region.top;
    known.modes.region_bottom = region.bottom;
    for (int from_row : places) {
      for (int from_column : columns) {
        for (bool wrapped : {false, true}) {
          // After a glyph in the last column the column is not known.
          known.modes.row = from_row;
          known.modes.column = wrapped ? kUnknown : from_column;
          known.modes.wrap_pending = wrapped;
          for (int row : places) {
            for (int column : columns) {
              if (!wrapped && column == from_column && row == from_row) continue;
              VtermModel vt(kColumns, kRows);
              std::string setup;
              if (region.top != kUnknown) setup += caps.scroll_region(region.top, region.bottom);
              setup += caps.cursor_to(from_row, wrapped ? kColumns - 1 : from_column);
              if (wrapped) setup += "x";
              vt.Feed(setup);
              std::string move;
              moves.Append(moves.FromCursor(known, column, row), move);
              vt.Feed(move);
              const std::string where = std::string(GetParam().name) + " region " + std::to_string(region.top) + ".." +
                                        std::to_string(region.bottom) + " from " + std::to_string(from_column) + "," +
                                        std::to_string(from_row) + (wrapped ? " (wrapped)" : "") + " to " +
                                        std::to_string(column) + "," + std::to_string(row);
              ASSERT_EQ(moves.CostFromCursor(known, column, row), move.size()) << where;
              ASSERT_EQ(vt.cursor_column, column + 1) << where;
              ASSERT_EQ(vt.cursor_row, row + 1) << where;
            }
          }
        }
      }
    }
  }
  del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorMovesOnTerminal, ::testing::ValuesIn(testsupport::kTerminalKinds),
                         testsupport::TerminalTestName);

}  // namespace
}  // namespace platform
