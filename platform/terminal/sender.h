// The sender: what changes the terminal a cell, a move or a mode at a time,
// keeping what the writer knows of it in step with what it sends, and
// counting what it sends into the frame's counters.
#pragma once

#include <cstddef>
#include <string>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/frame_counters.h"
#include "platform/terminal/known.h"
#include "platform/terminal/pens.h"

namespace platform {

// How a run of like blanks is erased: its size in bytes (0 when it cannot
// be), and whether to the end of the line rather than by a count.
struct EraseChoice {
  std::size_t size = 0;
  bool to_line_end = false;
};

class Sender {
 public:
  Sender(const TerminalCaps& caps, const Pens& pens, const CursorMoves& moves, Known& known, FrameCounters& frame)
      : caps_(caps), pens_(pens), moves_(moves), known_(known), frame_(frame) {}

  // To a cell (0-based), the cheapest way from where the cursor is.
  void MoveTo(int column, int row, std::string& out);
  // What MoveTo would send.
  std::size_t MoveCost(int column, int row) const { return moves_.CostFromCursor(known_, column, row); }
  void SetPen(int pen, std::string& out);
  // The text style bits (as Pens::StyleOf gives them) after the pen.
  void SetStyle(std::uint8_t style, std::string& out);
  // Where the cursor is: a cell (1-based) in its own pen, or (by default)
  // in the pen last sent when that shows the cell the same. A wide
  // character's lead cell is written with its trail; a trail alone never.
  void WriteCell(const Screen& screen, int column, int row, std::string& out, bool own_pen = false);
  // Rows top..bottom (0-based) as the scrolling region, when the terminal has one.
  void SetScrollRegion(int top, int bottom, std::string& out);
  void ResetScrollRegion(std::string& out) { SetScrollRegion(0, known_.rows - 1, out); }
  // Switches the line-drawing set off when it may be on.
  void LeaveLineDrawing(std::string& out);

  // The cheapest erase of `count` blanks in `pen` from where the cursor is:
  // to the line's end when the run reaches it (as long as no colour goes
  // past column 80), or of that many cells when there are more than one.
  EraseChoice ChooseErase(int count, bool reaches_end, int pen) const;
  // Erases `count` cells from the cursor (to the line's end when so
  // chosen) in the pen last sent, row being 1-based; the last cell erased.
  int Erase(const EraseChoice& choice, int column, int row, int count, std::string& out);

 private:
  void ForgetCutWide(CellKey* shown, int first, int last) const;

  const TerminalCaps& caps_;
  const Pens& pens_;
  const CursorMoves& moves_;
  Known& known_;
  FrameCounters& frame_;
};

}  // namespace platform
