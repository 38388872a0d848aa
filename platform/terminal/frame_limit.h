// The frame's lower bound (FrameCounters::limit): the least a row's
// changes could cost from where the cursor is, counted by the tests and
// the benchmarks against what the writer sends. It costs about as much as
// the drawing, so the writer counts it only when asked.
#pragma once

#include <cstddef>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/known.h"
#include "platform/terminal/pens.h"
#include "platform/terminal/sender.h"

namespace platform {

class FrameLimit {
 public:
  FrameLimit(const TerminalCaps& caps, const Pens& pens, const CursorMoves& moves, const Sender& sender,
             const Known& known)
      : caps_(caps), pens_(pens), moves_(moves), sender_(sender), known_(known) {}

  // What a row (1-based) costs at the least from here.
  std::size_t OfRow(const Screen& screen, int row) const;

 private:
  const TerminalCaps& caps_;
  const Pens& pens_;
  const CursorMoves& moves_;
  const Sender& sender_;
  const Known& known_;
};

}  // namespace platform
