#include "platform/terminal_writer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace platform {
namespace {

// A pen value no attribute byte has: the terminal's default colours.
constexpr int kDefaultPen = 0x1000;

// PC colour order (blue 1, green 2, red 4) to ANSI order (red 1, green 2, blue 4).
constexpr int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string Number(int n) { return std::to_string(n); }
// A control sequence introducer followed by its first parameter.
std::string Csi(int n) { return std::string("\x1b[").append(Number(n)); }

// The line-drawing character (VT100 name, as in terminfo acsc) for a code
// page 437 graphic, and its plain ASCII stand-in.
struct LineDrawing {
  char vt100;
  char ascii;
};
LineDrawing LineDrawingFor(std::uint8_t ch) {
  switch (ch) {
    case 0xC4: case 0xCD: return {'q', '-'};
    case 0xB3: case 0xBA: return {'x', '|'};
    case 0xDA: case 0xC9: case 0xD6: case 0xD5: return {'l', '+'};
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return {'k', '+'};
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return {'m', '+'};
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return {'j', '+'};
    case 0xC3: case 0xCC: case 0xC7: case 0xC6: return {'t', '+'};
    case 0xB4: case 0xB9: case 0xB6: case 0xB5: return {'u', '+'};
    case 0xC2: case 0xCB: case 0xD2: case 0xD1: return {'w', '+'};
    case 0xC1: case 0xCA: case 0xD0: case 0xCF: return {'v', '+'};
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return {'n', '+'};
    case 0xB0: case 0xB1: case 0xB2: return {'a', '#'};
    case 0xDB: return {'0', '#'};
    case 0xDC: case 0xDF: case 0xDD: case 0xDE: return {0, '#'};
    case 0x04: return {'`', '*'};
    case 0xF8: return {'f', 'o'};
    case 0xF1: return {'g', '+'};
    case 0xF9: case 0xFA: case 0x07: return {'~', '.'};
    case 0xF3: return {'y', '<'};
    case 0xF2: return {'z', '>'};
    case 0xE3: return {'{', 'n'};
    case 0x9C: return {'}', 'L'};
    case 0x18: return {'-', '^'};
    case 0x19: return {'.', 'v'};
    case 0x1A: return {'+', '>'};
    case 0x1B: return {',', '<'};
    default: return {0, '?'};
  }
}

}  // namespace

GlyphTable Utf8Glyphs() {
  GlyphTable table;
  for (int ch = 0; ch < 256; ++ch) AppendUtf8(table[static_cast<std::size_t>(ch)].bytes, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return table;
}

GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local) {
  GlyphTable table;
  for (int i = 0; i < 256; ++i) {
    auto ch = static_cast<std::uint8_t>(i);
    Glyph& glyph = table[ch];
    char32_t cp = Cp437ToUnicode(ch);
    if (cp < 0x80) {
      glyph.bytes = std::string(1, static_cast<char>(cp));
      continue;
    }
    LineDrawing drawing = LineDrawingFor(ch);
    std::size_t at = std::string_view::npos;
    for (std::size_t k = 0; drawing.vt100 && k + 1 < acsc.size(); k += 2) {
      if (acsc[k] == drawing.vt100) {
        at = k;
        break;
      }
    }
    if (at != std::string_view::npos) {
      glyph.bytes = std::string(1, acsc[at + 1]);
      glyph.line_drawing = true;
    } else if (std::string own = local ? local(cp) : std::string(); !own.empty()) {
      glyph.bytes = own;
    } else {
      glyph.bytes = std::string(1, drawing.ascii);
    }
  }
  return table;
}

TerminalCaps TerminalCaps::Ansi() {
  return TerminalCaps{
      .cursor_to = [](int row, int column) { return Csi(row + 1) + ";" + Number(column + 1) + "H"; },
      .scroll_region = [](int top, int bottom) { return Csi(top + 1) + ";" + Number(bottom + 1) + "r"; },
      .index = "\n",
      .reverse_index = "\x1bM",
      .clear_all = "\x1b[H\x1b[2J",
      .hide_cursor = "\x1b[?25l",
      .show_cursor = "\x1b[?25h",
      .cursor_style = [](int style) { return Csi(style) + " q"; },
      .enter_line_drawing = "\x1b(0",
      .exit_line_drawing = "\x1b(B",
  };
}

bool TerminalWriter::Invisible(std::uint8_t attr, DisplayMode mode) {
  // A monochrome adapter shows black on black as nothing at all.
  return mode.monochrome && (attr & 0x77) == 0x00;
}

std::string TerminalWriter::Sgr(std::uint8_t attr, DisplayMode mode) {
  std::string sgr = "\x1b[0";
  bool bit7 = attr & 0x80;
  if (mode.monochrome) {
    int colours = attr & 0x77;
    if (colours == 0x00) return "\x1b[0m";  // shown as blanks
    if (colours == 0x70) {
      sgr += ";7";
    } else {
      if (attr & 0x08) sgr += ";1";
      if (colours == 0x01) sgr += ";4";
    }
    if (bit7 && mode.bit7 == Bit7::Blink) sgr += ";5";
    return sgr + "m";
  }
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  sgr.append(";").append(Number((fg & 8 ? 90 : 30) + AnsiColour(fg & 7)));
  bool bright_bg = bit7 && mode.bit7 == Bit7::BrightBackground;
  sgr.append(";").append(Number((bright_bg ? 100 : 40) + AnsiColour(bg)));
  if (bit7 && mode.bit7 == Bit7::Blink) sgr += ";5";
  return sgr + "m";
}

void TerminalWriter::Invalidate() {
  valid_ = false;
  hints_.clear();
  cursor_column_ = cursor_row_ = kUnknown;
  pen_ = kUnknown;
  line_drawing_ = true;  // sends the switch back to the normal set once
  cursor_visible_ = kUnknown;
  cursor_style_ = kUnknown;
}

void TerminalWriter::NoteScroll(int top, int bottom, int lines) {
  if (valid_ && lines != 0) hints_.push_back(Hint{top, bottom, lines});
}

void TerminalWriter::FullClear(std::string& out) {
  SetPen(kDefaultPen, out);
  if (line_drawing_) out += caps_.exit_line_drawing;
  line_drawing_ = false;
  out += caps_.clear_all;
  cursor_column_ = 0;
  cursor_row_ = 0;
}

void TerminalWriter::Notice(std::string_view text, int columns, std::string& out) {
  FullClear(out);
  out += text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  cursor_column_ = kUnknown;
  valid_ = false;
  hints_.clear();
}

void TerminalWriter::Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out) {
  int screen_rows = std::min(screen.Rows(), rows);
  bool full = !valid_ || mode != mode_ || columns != columns_ || rows != rows_ || screen_rows != screen_rows_;
  if (full) {
    out += caps_.begin_sync;
    FullClear(out);
    mode_ = mode;
    columns_ = columns;
    rows_ = rows;
    screen_rows_ = screen_rows;
    shown_.assign(static_cast<std::size_t>(kColumns * screen_rows), kUnknown);
    hints_.clear();
  }
  for (const Hint& hint : hints_) ApplyScroll(hint, screen_rows, out);
  hints_.clear();
  for (int row = 1; row <= screen_rows; ++row) DrawRow(screen, row, out);
  PlaceCursor(screen, out);
  if (full) out += caps_.end_sync;
  valid_ = true;
}

void TerminalWriter::ApplyScroll(const Hint& hint, int rows, std::string& out) {
  int count = std::abs(hint.lines);
  int span = hint.bottom - hint.top + 1;
  if (hint.top < 1 || hint.bottom > rows || count >= span || !caps_.scroll_region) return;
  const std::string& step = hint.lines < 0 ? caps_.index : caps_.reverse_index;
  if (step.empty()) return;
  // New lines come in blank in the current colours: send the default ones,
  // so that the columns beyond 80 stay plain.
  SetPen(kDefaultPen, out);
  if (line_drawing_) out += caps_.exit_line_drawing;
  line_drawing_ = false;
  out += caps_.scroll_region(hint.top - 1, hint.bottom - 1);
  out += caps_.cursor_to(hint.lines < 0 ? hint.bottom - 1 : hint.top - 1, 0);
  for (int i = 0; i < count; ++i) out += step;
  out += caps_.scroll_region(0, rows_ - 1);
  cursor_column_ = kUnknown;
  cursor_row_ = kUnknown;
  // The same move on the copy of what the terminal shows.
  auto row_start = [](int row) { return static_cast<std::ptrdiff_t>((row - 1) * kColumns); };
  auto first = shown_.begin() + row_start(hint.top);
  auto last = shown_.begin() + row_start(hint.bottom + 1);
  std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(count) * kColumns;
  if (hint.lines < 0) {
    std::move(first + shift, last, first);
    std::fill(last - shift, last, kUnknown);
  } else {
    std::move_backward(first, last - shift, last);
    std::fill(first, first + shift, kUnknown);
  }
}

void TerminalWriter::DrawRow(const Screen& screen, int row, std::string& out) {
  const int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
  // Unchanged cells this close to the next change are sent again: cheaper
  // than moving the cursor over them.
  constexpr int kRewriteGap = 4;
  for (int column = 1; column <= kColumns; ++column) {
    if (shown[column - 1] == CellKey(screen.At(column, row))) continue;
    int gap = column - 1 - cursor_column_;
    if (cursor_column_ != kUnknown && cursor_row_ == row - 1 && gap > 0 && gap <= kRewriteGap) {
      for (int c = cursor_column_ + 1; c < column; ++c) WriteCell(screen, c, row, out);
    }
    MoveTo(column - 1, row - 1, out);
    WriteCell(screen, column, row, out);
  }
}

void TerminalWriter::MoveTo(int column, int row, std::string& out) {
  if (cursor_column_ == column && cursor_row_ == row) return;
  out += caps_.cursor_to(row, column);
  cursor_column_ = column;
  cursor_row_ = row;
}

void TerminalWriter::SetPen(int pen, std::string& out) {
  if (pen == pen_) return;
  out += pen == kDefaultPen ? std::string("\x1b[0m") : Sgr(static_cast<std::uint8_t>(pen), mode_);
  pen_ = pen;
}

void TerminalWriter::AppendFlowingText(std::string_view text, std::optional<std::uint8_t> attr, DisplayMode mode,
                                       std::string& out) const {
  if (attr) out += Sgr(*attr, mode);
  const bool hidden = attr && Invisible(*attr, mode);
  bool line_drawing = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out += c;
      continue;
    }
    const Glyph& glyph = caps_.glyphs[hidden ? ' ' : static_cast<std::uint8_t>(c)];
    if (glyph.line_drawing != line_drawing) {
      out += glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing;
      line_drawing = glyph.line_drawing;
    }
    out += glyph.bytes;
  }
  if (line_drawing) out += caps_.exit_line_drawing;
  if (attr) out += "\x1b[0m";
}

void TerminalWriter::WriteCell(const Screen& screen, int column, int row, std::string& out) {
  const Cell& cell = screen.At(column, row);
  SetPen(cell.attr, out);
  const Glyph& glyph = Invisible(cell.attr, mode_) ? caps_.glyphs[' '] : caps_.glyphs[cell.ch];
  if (glyph.line_drawing != line_drawing_) {
    out += glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing;
    line_drawing_ = glyph.line_drawing;
  }
  out += glyph.bytes;
  shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] = CellKey(cell);
  // At the right margin the terminal holds a pending wrap: position unknown.
  cursor_column_ = column < columns_ ? column : kUnknown;
}

void TerminalWriter::PlaceCursor(const Screen& screen, std::string& out) {
  bool visible = screen.CursorVisible();
  if (visible) {
    int column = std::clamp(screen.CursorColumn(), 1, kColumns);
    int row = std::clamp(screen.CursorRow(), 1, screen_rows_);
    MoveTo(column - 1, row - 1, out);
    int style = screen.CursorBottom() - screen.CursorTop() >= 3 ? 2 : 4;
    if (caps_.cursor_style && style != cursor_style_) {
      out += caps_.cursor_style(style);
      cursor_style_ = style;
    }
  }
  if (static_cast<int>(visible) != cursor_visible_) {
    out += visible ? caps_.show_cursor : caps_.hide_cursor;
    cursor_visible_ = visible;
  }
}

}  // namespace platform
