// The one place that knows how cells look on a terminal. It keeps a copy of
// what the terminal shows ("last presented"), where the terminal's cursor is
// and which attribute it last sent, and appends to a byte buffer only what
// changed since. Where the bytes go (the tty, or memory for tests and
// benchmarks) is the caller's business.
//
// The writer drives the terminal with terminfo strings for cursor motion,
// scrolling regions, clearing and the cursor, but composes attributes
// itself as ECMA-48 SGR: terminfo's setaf/setab cannot give a bright
// background on 8-colour entries, its sgr has no colours, and one complete
// SGR per change is both shorter and stateless.
//
// Its words, and the files that hold each part (in platform/terminal/):
//  - known: what the writer knows of the terminal: the cells it shows, the
//    cursor, the pen, the scrolling region (known.h); a snapshot keeps
//    that to take a trial drawing back.
//  - glyph: the bytes that show a code page 437 byte (glyphs.h).
//  - pen: the SGR of an attribute in a display mode; attributes with the
//    same SGR are one pen class (pens.h).
//  - look: what the terminal shows of a blank; blanks of one look match
//    whatever pen wrote them (cell_key.h, pens.h).
//  - move: a cursor move, priced in bytes before it is made (cursor_moves.h).
//  - hint: a scroll the screen noted, which the next frame may use.
//  - plan: one way to draw a frame (its scrolls and its order of rows,
//    frame_planner.h) or a row (over it, or after erasing the span of its
//    changes, row_planner.h); the cheapest is sent.
//  - limit: the least any of the plans could have sent (frame_limit.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/frame_counters.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/pens.h"

namespace platform {

class FramePlanner;

class TerminalWriter {
 public:
  explicit TerminalWriter(TerminalCaps caps);
  ~TerminalWriter();
  TerminalWriter(TerminalWriter&&) noexcept;
  TerminalWriter& operator=(TerminalWriter&&) noexcept;

  // Appends what makes the terminal show the screen's cells and cursor.
  // The terminal has `columns` x `rows`; columns beyond 80 stay blank.
  void Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out);
  // Rows top..bottom (1-based) moved by `lines` (positive: down) in the
  // cells; the next Present shows that with the terminal's scrolling.
  void NoteScroll(int top, int bottom, int lines);
  // The terminal's content is unknown: the next Present redraws it all.
  void Invalidate();
  // Clears the terminal (of `rows`) and shows one line of text at the top
  // left.
  void Notice(std::string_view text, int columns, int rows, std::string& out);
  // Appends text written where the terminal's cursor is, as a program
  // writing to a terminal in its normal mode would: 13 and 10 sent as they
  // are, every other byte as its glyph, in attr's colours (or the
  // terminal's own without one), and the terminal's default pen after it.
  // What the writer knows of the screen is not touched.
  void AppendFlowingText(std::string_view text, std::optional<std::uint8_t> attr, DisplayMode mode,
                         std::string& out) const;
  // The SGR that shows an attribute; also which glyph hides it.
  static std::string Sgr(std::uint8_t attr, DisplayMode mode) { return Pens::Sgr(attr, mode); }
  static bool Invisible(std::uint8_t attr, DisplayMode mode) { return Pens::Invisible(attr, mode); }
  // Counts of the last Present; its limit only while CountLimits is on
  // (off by default: it costs as much as the drawing).
  const FrameCounters& LastFrame() const;
  void CountLimits(bool on);

 private:
  std::unique_ptr<FramePlanner> frames_;
};

}  // namespace platform
