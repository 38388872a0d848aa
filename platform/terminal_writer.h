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
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace platform {

// How one code page 437 byte is sent: the bytes, and whether they need the
// terminal's line-drawing set.
struct Glyph {
  std::string bytes;
  bool line_drawing = false;
};
using GlyphTable = std::array<Glyph, 256>;

// Every glyph as UTF-8 (00h and FFh are blanks).
GlyphTable Utf8Glyphs();
// For a locale that is not UTF-8: ASCII as itself, box and block graphics
// through the terminal's line-drawing set (terminfo acsc) when it has them,
// other glyphs as the locale's own character when `local` gives one, and
// "+", "-", "|", "#" or "?" otherwise.
GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local);

struct TerminalCaps {
  // 0-based row and column.
  std::function<std::string(int row, int column)> cursor_to;
  // 0-based, inclusive; empty when the terminal has no scrolling region.
  std::function<std::string(int top, int bottom)> scroll_region;
  std::string index;          // scroll up by one at the region's bottom
  std::string reverse_index;  // scroll down by one at the region's top
  std::string clear_all;      // clears and homes the cursor
  std::string hide_cursor;
  std::string show_cursor;
  // Cursor shape: 2 steady block, 4 steady underline; empty when none.
  std::function<std::string(int style)> cursor_style;
  std::string enter_line_drawing;
  std::string exit_line_drawing;
  // Synchronized output around full redraws.
  std::string begin_sync = "\x1b[?2026h";
  std::string end_sync = "\x1b[?2026l";
  GlyphTable glyphs = Utf8Glyphs();

  // ECMA-48 as xterm, tmux and the Linux console understand it.
  static TerminalCaps Ansi();
};

// How attributes are shown.
struct DisplayMode {
  bool monochrome = false;
  Bit7 bit7 = Bit7::Blink;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(TerminalCaps caps) : caps_(std::move(caps)) {}

  // Appends what makes the terminal show the screen's cells and cursor.
  // The terminal has `columns` x `rows`; columns beyond 80 stay blank.
  void Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out);
  // Rows top..bottom (1-based) moved by `lines` (positive: down) in the
  // cells; the next Present shows that with the terminal's scrolling.
  void NoteScroll(int top, int bottom, int lines);
  // The terminal's content is unknown: the next Present redraws it all.
  void Invalidate();
  // Clears the terminal and shows one line of text at the top left.
  void Notice(std::string_view text, int columns, std::string& out);
  // Appends text written where the terminal's cursor is, as a program
  // writing to a terminal in its normal mode would: 13 and 10 sent as they
  // are, every other byte as its glyph, in attr's colours (or the
  // terminal's own without one), and the terminal's default pen after it.
  // What the writer knows of the screen is not touched.
  void AppendFlowingText(std::string_view text, std::optional<std::uint8_t> attr, DisplayMode mode, std::string& out) const;
  // The SGR that shows an attribute; also which glyph hides it.
  static std::string Sgr(std::uint8_t attr, DisplayMode mode);
  static bool Invisible(std::uint8_t attr, DisplayMode mode);

 private:
  struct Hint {
    int top, bottom, lines;
  };
  static constexpr int kUnknown = -1;

  void FullClear(std::string& out);
  void ApplyScroll(const Hint& hint, int rows, std::string& out);
  void DrawRow(const Screen& screen, int row, std::string& out);
  void WriteCell(const Screen& screen, int column, int row, std::string& out);
  void MoveTo(int column, int row, std::string& out);
  void SetPen(int pen, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);
  int CellKey(const Cell& cell) const { return cell.ch | (cell.attr << 8); }

  TerminalCaps caps_;
  bool valid_ = false;
  DisplayMode mode_;
  int columns_ = 0, rows_ = 0, screen_rows_ = 0;
  // Last presented cells as CellKey values, kUnknown where not known.
  std::vector<int> shown_;
  std::vector<Hint> hints_;
  int cursor_column_ = kUnknown, cursor_row_ = kUnknown;  // 0-based
  int pen_ = kUnknown;  // attribute last sent; kDefaultPen after a reset
  bool line_drawing_ = false;
  int cursor_visible_ = kUnknown;
  int cursor_style_ = kUnknown;
};

}  // namespace platform
