// The frame planner: presents a whole frame. It redraws all of it when the
// terminal's content, size or display mode is not known; otherwise it
// tries the plans for the frame (with the scrolls the screen noted, or
// over what the terminal shows and after scrolling or blanking a block of
// like rows), has the row planner draw each row, and sends the cheapest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/erase_pens.h"
#include "platform/terminal/frame_counters.h"
#include "platform/terminal/frame_limit.h"
#include "platform/terminal/known.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/row_planner.h"
#include "platform/terminal/sender.h"

namespace platform {

class FramePlanner {
 public:
  explicit FramePlanner(TerminalCaps caps) : caps_(std::move(caps)) {}
  FramePlanner(const FramePlanner&) = delete;
  FramePlanner& operator=(const FramePlanner&) = delete;

  void Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out);
  void NoteScroll(int top, int bottom, int lines);
  [[gnu::cold]] void Invalidate();
  [[gnu::cold]] void Notice(std::string_view text, int columns, int rows, std::string& out);
  const TerminalCaps& Caps() const { return caps_; }
  const FrameCounters& LastFrame() const { return frame_; }
  void CountLimits(bool on) { rows_.CountLimits(on); }

 private:
  // A scroll the screen noted, or one the writer tries: rows top..bottom
  // (1-based) moved by `lines` (positive: down).
  struct Hint {
    int top, bottom, lines;
  };
  // Scrolls before the rows, and whether the rows they leave alone come first.
  struct Plan {
    std::vector<Hint> scrolls;
    bool outside_first = false;
  };
  // Rows top..bottom (1-based) whose blanks erase to `pen`; none when top > bottom.
  struct Block {
    int top = 0, bottom = -1, pen = kNoErase;
  };

  // A full redraw: at the start, after a resize or a change of mode.
  [[gnu::cold]] void FullClear(const Screen& screen, int screen_rows, std::string& out);
  void DrawCheapest(const Screen& screen, int screen_rows, std::vector<Hint> hints, std::string& out);
  void DrawPlan(const Screen& screen, int screen_rows, const Plan& plan, std::string& out);
  void DrawRows(const Screen& screen, int first, int last, std::string& out);
  std::vector<Hint> BlockPlans(const Screen& screen, int screen_rows);
  [[gnu::cold]] Block LongestBlock(const Screen& screen, int screen_rows);
  // `drawn_from`: the first row drawn after the scroll.
  void ApplyScroll(const Screen& screen, const Hint& hint, int rows, int drawn_from, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);
  // The commonest pen that erases blanks of rows first..last (1-based).
  int CommonestErasePen(const Screen& screen, int first, int last);
  // The pen of the first cell, from row `first` on, that differs from what
  // the terminal shows and is not a blank of `look`; kUnknown when none.
  [[gnu::cold]] int FirstDrawnPen(const Screen& screen, int first, int look) const;

  TerminalCaps caps_;
  Pens pens_;
  CursorMoves moves_{caps_};
  Known known_;
  FrameCounters frame_;
  Sender sender_{caps_, pens_, moves_, known_, frame_};
  ErasePens erase_pens_{pens_};
  FrameLimit limit_{caps_, pens_, moves_, sender_, known_};
  RowPlanner rows_{{caps_, pens_, moves_, sender_, erase_pens_, limit_, known_, frame_}};
  // What the plans tried for a frame start from, and the one chosen (kept
  // for their room).
  Snapshot trial_before_, trial_chosen_;
  std::vector<Hint> hints_;
  bool valid_ = false;  // the terminal shows what known_ says
  std::uint32_t text_generation_ = 0;  // of the screen's texts last presented
};

}  // namespace platform
