// What the terminal can do, as the strings that make it do it: read from
// terminfo by the terminal back end, or ECMA-48 for tests and benchmarks.
#pragma once

#include <string>

#include "platform/parameterized.h"
#include "platform/terminal/glyphs.h"

namespace platform {

struct TerminalCaps {
  // 0-based row and column.
  Parameterized cursor_to;  // (row, column)
  // 0-based, inclusive; empty when the terminal has no scrolling region.
  Parameterized scroll_region;  // (top, bottom)
  bool region_homes_cursor = false;  // the cursor is at the top left after it (DECSTBM)
  std::string index;  // scroll up by one at the region's bottom
  std::string reverse_index;  // scroll down by one at the region's top
  // The region scrolled up or down by a count, the cursor anywhere in it
  // (each empty when there is none).
  Parameterized scroll_up, scroll_down;  // (count)
  std::string clear_all;  // clears and homes the cursor
  std::string hide_cursor;
  std::string show_cursor;
  // Cursor shape: 2 steady block, 4 steady underline; empty when none.
  Parameterized cursor_style;  // (style)
  std::string enter_line_drawing;
  std::string exit_line_drawing;
  // Italic text (sitm); without it an italic cell is underlined.
  bool italic = true;
  // Synchronized output around full redraws.
  std::string begin_sync = "\x1b[?2026h";
  std::string end_sync = "\x1b[?2026l";
  const GlyphTable* glyphs = &kUtf8Glyphs;
  TextGlyphs text_glyphs = TextGlyphs();
  // How a cell is sent (a blank when its text is hidden).
  CellGlyph GlyphOf(const Screen& screen, const Cell& cell, bool hidden) const {
    if (hidden) return (*glyphs)[' '];
    if (!cell.IsText()) [[likely]]
      return (*glyphs)[cell.ch];
    return text_glyphs.Of(screen, cell);
  }

  // Erasing (each empty when the terminal has none). With background
  // colour erase the erased cells take the current background colour,
  // without it the terminal's default colours.
  bool background_erase = false;
  std::string erase_line;  // to the end of the line, cursor stays
  Parameterized erase_cells;  // (count), cursor stays

  // Relative and one-axis cursor moves (each empty when there is none).
  // The one-step down move may scroll at the bottom margin (it is a line
  // feed on most terminals); the counted moves never scroll.
  std::string line_start;
  std::string left_one, right_one, up_one, down_one;
  Parameterized left, right, up, down;  // (count)
  Parameterized column_to;  // (column), 0-based
  Parameterized row_to;  // (row), 0-based

  // ECMA-48 as xterm, tmux and the Linux console understand it.
  static TerminalCaps Ansi();
};

}  // namespace platform
