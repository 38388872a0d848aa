// The row planner: draws one row of the frame over what the terminal shows
// of it, the cheapest way of those it tries. Within a row it skips the
// cells that match, erases runs of like blanks where that is shorter,
// and rewrites a few unchanged cells rather than move over them where
// that is shorter; for the whole row it also tries erasing the span of
// its changes first. The frame's plans draw many rows from the same
// knowledge; such a row is sent as it was the first time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/erase_pens.h"
#include "platform/terminal/frame_counters.h"
#include "platform/terminal/frame_limit.h"
#include "platform/terminal/known.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/sender.h"

namespace platform {

class RowPlanner {
 public:
  struct Parts {
    const TerminalCaps& caps;
    const Pens& pens;
    const CursorMoves& moves;
    Sender& sender;
    ErasePens& erase_pens;
    const FrameLimit& limit;
    Known& known;
    FrameCounters& frame;
  };
  explicit RowPlanner(const Parts& parts) : p_(parts) {}

  // A presentation begins: the rows drawn in the last are forgotten.
  void Begin();
  // While on, rows are kept as drawn, to be sent again from the same knowledge.
  void KeepDrawnRows(bool on) { keep_drawn_rows_ = on; }
  // Whether each row's limit is counted into the frame's.
  void CountLimits(bool on) { count_limits_ = on; }
  // Draws a row (1-based).
  void Draw(const Screen& screen, int row, std::string& out);

 private:
  void DrawAnew(const Screen& screen, int row, std::string& out);
  // Over what the row shows, cell by cell.
  void DrawOver(const Screen& screen, int row, std::string& out);
  // Erases the run of like blanks from `column` when that is shorter than
  // writing them; `column` is then its last cell.
  bool EraseRun(const Screen& screen, int row, int& column, std::string& out);
  std::size_t EraseCost(const Screen& screen, int row, int column, int last, const EraseChoice& erase) const;
  // Compiled for size: most changes are reached by a move.
  [[gnu::cold]] std::size_t RewriteCost(const Screen& screen, int row, int first, int column) const;
  // The least the erased plan of a row can send after its erase.
  std::size_t ErasedLeast(const Screen& screen, int row, int first, int end, int pen, int erasing, std::size_t least,
                          std::size_t over) const;

  Parts p_;
  // A row drawn in this presentation: what the writer knew as it began
  // and after, what it sent, and what drawing it added to the counters.
  struct DrawnRow {
    Snapshot before, after;
    std::string bytes;
    FrameCounters counted;
  };
  std::vector<std::vector<DrawnRow>> drawn_rows_;  // by row, with their room kept
  std::vector<std::size_t> drawn_used_;  // by row: how many of them were drawn in this presentation
  bool keep_drawn_rows_ = false;
  // A row's two plans, kept for their room.
  Snapshot before_, drawn_over_;
  std::string over_, erased_;
  bool count_limits_ = false;
};

}  // namespace platform
