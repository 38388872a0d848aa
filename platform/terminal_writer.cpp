#include "platform/terminal_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/monochrome.h"

namespace platform {
namespace {

// PC colour order (blue 1, green 2, red 4) to ANSI order (red 1, green 2, blue 4).
constexpr int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string Number(int n) { return std::to_string(n); }
// The control sequence that takes one count and ends with final.
Parameterized CsiWith(const char* final) { return Parameterized(std::string("\x1b[%p1%d") + final); }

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

namespace {

constexpr Glyph MakeGlyph(std::string_view bytes, bool line_drawing = false) {
  Glyph glyph;
  for (char c : bytes) glyph.code[glyph.size++] = c;
  glyph.line_drawing = line_drawing;
  return glyph;
}

constexpr Glyph Utf8Glyph(char32_t cp) {
  Glyph glyph;
  auto put = [&glyph](unsigned byte) { glyph.code[glyph.size++] = static_cast<char>(byte); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return glyph;
}

constexpr GlyphTable MakeUtf8Glyphs() {
  GlyphTable table;
  for (int ch = 0; ch < 256; ++ch) table[static_cast<std::size_t>(ch)] = Utf8Glyph(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return table;
}

}  // namespace

constexpr GlyphTable kUtf8Glyphs = MakeUtf8Glyphs();

GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local) {
  GlyphTable table;
  for (int i = 0; i < 256; ++i) {
    auto ch = static_cast<std::uint8_t>(i);
    Glyph& glyph = table[ch];
    char32_t cp = Cp437ToUnicode(ch);
    if (cp < 0x80) {
      glyph = MakeGlyph(std::string(1, static_cast<char>(cp)));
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
      glyph = MakeGlyph(acsc.substr(at + 1, 1), true);
    } else if (std::string own = local ? local(cp) : std::string(); !own.empty() && own.size() <= sizeof glyph.code) {
      glyph = MakeGlyph(own);
    } else {
      glyph = MakeGlyph(std::string(1, drawing.ascii));
    }
  }
  return table;
}

TerminalCaps TerminalCaps::Ansi() {
  return TerminalCaps{
      .cursor_to = Parameterized("\x1b[%i%p1%d;%p2%dH"),
      .scroll_region = Parameterized("\x1b[%i%p1%d;%p2%dr"),
      .region_homes_cursor = true,
      .index = "\n",
      .reverse_index = "\x1bM",
      .scroll_up = CsiWith("S"),
      .scroll_down = CsiWith("T"),
      .clear_all = "\x1b[H\x1b[2J",
      .hide_cursor = "\x1b[?25l",
      .show_cursor = "\x1b[?25h",
      .cursor_style = CsiWith(" q"),
      .enter_line_drawing = "\x1b(0",
      .exit_line_drawing = "\x1b(B",
      .background_erase = true,
      .erase_line = "\x1b[K",
      .erase_cells = CsiWith("X"),
      .line_start = "\r",
      .left_one = "\b",
      .right_one = "\x1b[C",
      .up_one = "\x1b[A",
      .down_one = "\n",
      .left = CsiWith("D"),
      .right = CsiWith("C"),
      .up = CsiWith("A"),
      .down = CsiWith("B"),
      .column_to = Parameterized("\x1b[%i%p1%dG"),
      .row_to = Parameterized("\x1b[%i%p1%dd"),
  };
}

bool TerminalWriter::Invisible(std::uint8_t attr, DisplayMode mode) {
  // A monochrome adapter shows black on black as nothing at all.
  return mode.monochrome && !MonochromeLookOf(attr).visible;
}

std::string TerminalWriter::Sgr(std::uint8_t attr, DisplayMode mode) {
  std::string sgr = "\x1b[0";
  bool bit7 = attr & 0x80;
  if (mode.monochrome) {
    const MonochromeLook look = MonochromeLookOf(attr);
    if (!look.visible) return "\x1b[0m";  // shown as blanks
    if (look.bright) sgr += ";1";
    if (look.underline) sgr += ";4";
    if (look.reverse) sgr += ";7";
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
  region_top_ = region_bottom_ = kUnknown;
}

void TerminalWriter::NoteScroll(int top, int bottom, int lines) {
  if (valid_ && lines != 0) hints_.push_back(Hint{top, bottom, lines});
}

void TerminalWriter::SetUpMode(DisplayMode mode) {
  if (mode_ready_ && mode == mode_) return;
  mode_ = mode;
  mode_ready_ = true;
  pen_ = kUnknown;  // pens mean other things now
  for (int ch = 0; ch < 256; ++ch) glyph_key_[static_cast<std::size_t>(ch)] = (*caps_.glyphs)[static_cast<std::size_t>(ch)].Blank() ? ' ' : ch;
  for (std::string& sgr : sgr_) sgr.clear();  // made as they are needed
  pen_class_[kDefaultPen] = kDefaultPen;
  // The first pen of each SGR, by what the SGR is made of: its colour
  // numbers and blink in colour, its look and blink in monochrome, 0 for
  // the plain SGR of the terminal's default pen.
  std::array<int, 1024> first_with;
  first_with.fill(kUnknown);
  first_with[0] = kDefaultPen;
  auto sgr_key = [&mode](std::uint8_t attr, const PenParts& parts) -> std::size_t {
    const bool blink = (attr & 0x80) && mode.bit7 == Bit7::Blink;
    // 30-37 and 90-97 (40-47 and 100-107) as 0-15.
    auto colour = [](int number, int base) { return number >= base + 60 ? number - base - 52 : number - base; };
    if (!mode.monochrome) return static_cast<std::size_t>(512 | colour(parts.fg, 30) | colour(parts.bg, 40) << 4 | blink << 8);
    const MonochromeLook look = MonochromeLookOf(attr);
    if (!look.visible) return 0;
    return static_cast<std::size_t>(look.bright | look.underline << 1 | look.reverse << 2 | blink << 3);
  };
  for (int pen = 0; pen < 256; ++pen) {
    auto attr = static_cast<std::uint8_t>(pen);
    if (!mode.monochrome) {
      int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      bool bit7 = attr & 0x80;
      parts_[attr] = PenParts{(fg & 8 ? 90 : 30) + AnsiColour(fg & 7), (bit7 && mode.bit7 == Bit7::BrightBackground ? 100 : 40) + AnsiColour(bg),
                              bit7 && mode.bit7 == Bit7::Blink};
    }
    invisible_[attr] = Invisible(attr, mode);
    int& first = first_with[sgr_key(attr, parts_[attr])];
    if (first == kUnknown) first = pen;
    const int same = first;
    pen_class_[attr] = same;
    // An erase copies the background colour alone; blinking, bold,
    // underlined or reversed blanks must be written.
    bool shows_blink = (attr & 0x80) && mode.bit7 == Bit7::Blink;
    if (same == kDefaultPen) erase_pen_[attr] = kDefaultPen;
    else erase_pen_[attr] = caps_.background_erase && !mode.monochrome && !shows_blink ? pen : kNoErase;
  }
  SetUpLooks(mode);
}

// A blank shows its background alone: in colour, blanks of pens with one
// background and no blinking look the same whatever their foreground; the
// first such pen stands for them all. Other blanks are told apart by pen.
void TerminalWriter::SetUpLooks(DisplayMode mode) {
  std::array<int, 128> first_with_background;
  first_with_background.fill(kUnknown);
  for (int pen = 0; pen <= kDefaultPen; ++pen) {
    const auto at = static_cast<std::size_t>(pen);
    int look = kNoErase;
    if (pen_class_[at] == kDefaultPen) look = kDefaultPen;
    else if (!mode.monochrome && !parts_[at].blink) {
      int& first = first_with_background[static_cast<std::size_t>(parts_[at].bg)];
      if (first == kUnknown) first = pen;
      look = first;
    }
    look_[at] = look;
    blank_key_[at] = ' ' | pen_class_[at] << 9 | (look >= 0 ? kLookBit | look << 18 : 0);
  }
}

int TerminalWriter::ErasingPen(int pen, int next) const {
  if (pen < 0) return pen;
  const int look = look_[static_cast<std::size_t>(pen)];
  if (look < 0) return pen;
  if (LookOf(pen_) == look) return pen_;
  if (LookOf(next) == look) return next;
  return pen;
}

int TerminalWriter::FirstDrawnPen(const Screen& screen, int first, int look) const {
  for (int row = std::max(first, 1); row <= screen_rows_; ++row) {
    const int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      const int key = CellKey(cell);
      if (Same(shown[column - 1], key)) continue;
      if ((key & kLookBit) && LookOf(PenOf(cell)) == look) continue;
      return PenOf(cell);
    }
  }
  return kUnknown;
}

void TerminalWriter::ResetScrollRegion(std::string& out) { SetScrollRegion(0, rows_ - 1, out); }

// Rows top..bottom (0-based) as the scrolling region, when the terminal has one.
void TerminalWriter::SetScrollRegion(int top, int bottom, std::string& out) {
  if (!caps_.scroll_region || (region_top_ == top && region_bottom_ == bottom)) return;
  out += caps_.scroll_region(top, bottom);
  region_top_ = top;
  region_bottom_ = bottom;
  // Setting a region moves the cursor: home where the terminal says so.
  cursor_column_ = cursor_row_ = caps_.region_homes_cursor ? 0 : kUnknown;
  wrap_pending_ = false;
}

int TerminalWriter::CommonestErasePen(const Screen& screen, int first, int last) const {
  // Beyond column 80 the terminal stays in its default colours.
  if (!caps_.background_erase || columns_ != kColumns) return kDefaultPen;
  std::array<int, 257> count{};
  for (int row = first; row <= last; ++row) {
    const RowPens& pens = PensOfRow(screen, row);
    if (!pens.overflow) {
      for (int i = 0; i < pens.count; ++i) count[static_cast<std::size_t>(pens.pens[static_cast<std::size_t>(i)].first)] += pens.pens[static_cast<std::size_t>(i)].second;
      continue;
    }
    for (int column = 1; column <= kColumns; ++column) {
      int pen = ErasePen(screen.At(column, row));
      if (pen != kNoErase) ++count[static_cast<std::size_t>(pen)];
    }
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

const TerminalWriter::RowPens& TerminalWriter::PensOfRow(const Screen& screen, int row) const {
  if (row_pens_.size() <= static_cast<std::size_t>(row)) row_pens_.resize(static_cast<std::size_t>(row) + 1);
  RowPens& pens = row_pens_[static_cast<std::size_t>(row)];
  if (pens.known) return pens;
  pens = RowPens{};
  pens.known = true;
  int most = 0;
  for (int column = 1; column <= kColumns; ++column) {
    const int pen = ErasePen(screen.At(column, row));
    if (pen == kNoErase) continue;
    int i = 0;
    while (i < pens.count && pens.pens[static_cast<std::size_t>(i)].first != pen) ++i;
    if (i == pens.count) {
      if (pens.count == static_cast<int>(pens.pens.size())) {
        pens.overflow = true;
        break;
      }
      pens.pens[static_cast<std::size_t>(pens.count++)] = {pen, 0};
    }
    // The commonest is the first pen to reach the highest count.
    if (const int n = ++pens.pens[static_cast<std::size_t>(i)].second; n > most) {
      most = n;
      pens.commonest = pen;
    }
  }
  if (pens.overflow) pens.commonest = RowErasePenCounted(screen, row);
  return pens;
}

void TerminalWriter::FullClear(const Screen& screen, int screen_rows, std::string& out) {
  // The scrolling region is set anew: to the frame's longest block of
  // like rows, where later scrolls and blanking take place, else to the
  // whole screen.
  if (const Block block = LongestBlock(screen, screen_rows); block.bottom - block.top >= 2) SetScrollRegion(block.top - 1, block.bottom - 1, out);
  else ResetScrollRegion(out);
  int pen = CommonestErasePen(screen, 1, screen_rows);
  shown_.assign(static_cast<std::size_t>(kColumns * screen_rows), BlankKey(pen));
  if (const int erasing = ErasingPen(pen, FirstDrawnPen(screen, 1, LookOf(pen))); erasing != pen) {
    pen = erasing;
    std::fill(shown_.begin(), shown_.end(), BlankKey(pen));
  }
  SetPen(pen, out);
  if (line_drawing_) out += caps_.exit_line_drawing;
  line_drawing_ = false;
  out += caps_.clear_all;
  cursor_column_ = 0;
  cursor_row_ = 0;
}

void TerminalWriter::Notice(std::string_view text, int columns, int rows, std::string& out) {
  rows_ = rows;
  ResetScrollRegion(out);
  SetPen(kDefaultPen, out);
  if (line_drawing_) out += caps_.exit_line_drawing;
  line_drawing_ = false;
  out += caps_.clear_all;
  out += text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  cursor_column_ = cursor_row_ = kUnknown;
  valid_ = false;
  hints_.clear();
}

void TerminalWriter::Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out) {
  const std::size_t start = out.size();
  frame_ = FrameCounters{};
  // What is worked out from the cells holds for this presentation only.
  for (std::vector<DrawnRow>& drawn : drawn_rows_) drawn.clear();
  for (RowPens& pens : row_pens_) pens.known = false;
  int screen_rows = std::min(screen.Rows(), rows);
  bool full = !valid_ || !mode_ready_ || mode != mode_ || columns != columns_ || rows != rows_ || screen_rows != screen_rows_;
  if (full) {
    // About what a full redraw sends, so that the buffer grows once.
    out.reserve(out.size() + static_cast<std::size_t>(kColumns * screen_rows) * 3);
    out += caps_.begin_sync;
    if (rows != rows_) region_top_ = region_bottom_ = kUnknown;
    columns_ = columns;
    rows_ = rows;
    screen_rows_ = screen_rows;
    SetUpMode(mode);
    FullClear(screen, screen_rows, out);
    hints_.clear();
  }
  std::vector<Hint> hints;
  for (const Hint& hint : hints_) {
    const int count = std::abs(hint.lines);
    if (hint.top >= 1 && hint.bottom <= screen_rows && count > 0 && count < hint.bottom - hint.top + 1) hints.push_back(hint);
  }
  hints_.clear();
  frame_.limit = out.size() - start;  // what the clear took
  if (full) DrawPlan(screen, screen_rows, Plan{}, out);
  else DrawCheapest(screen, screen_rows, std::move(hints), out);
  if (full) out += caps_.end_sync;
  valid_ = true;
  frame_.bytes = out.size() - start;
}

// Rows first..last, counted into the limit first when it is counted.
void TerminalWriter::DrawRows(const Screen& screen, int first, int last, std::string& out) {
  for (int row = first; row <= last; ++row) DrawRowCheapest(screen, row, out);
}

// Draws a row over what it shows, or first erases the span of its changes
// in the row's commonest blank and then draws what is not blank there
// (passing over blanks with a move where that is cheaper), whichever
// sends less. Each plan's limit is counted from where the writer is; the
// row's limit is the lesser.
TerminalWriter::RowState TerminalWriter::StateOfRow(int row) const {
  RowState state{cursor_column_, cursor_row_, wrap_pending_, line_drawing_, pen_, region_top_, region_bottom_, {}};
  std::copy_n(shown_.begin() + static_cast<std::ptrdiff_t>((row - 1) * kColumns), kColumns, state.shown.begin());
  return state;
}

void TerminalWriter::SetStateOfRow(int row, const RowState& state) {
  cursor_column_ = state.cursor_column;
  cursor_row_ = state.cursor_row;
  wrap_pending_ = state.wrap_pending;
  line_drawing_ = state.line_drawing;
  pen_ = state.pen;
  std::copy(state.shown.begin(), state.shown.end(), shown_.begin() + static_cast<std::ptrdiff_t>((row - 1) * kColumns));
}

// A row already drawn from the same knowledge in this presentation is
// sent as it was.
void TerminalWriter::DrawRowCheapest(const Screen& screen, int row, std::string& out) {
  if (!keep_drawn_rows_) return DrawRowCheapestAnew(screen, row, out);
  if (drawn_rows_.size() <= static_cast<std::size_t>(row)) drawn_rows_.resize(static_cast<std::size_t>(row) + 1);
  std::vector<DrawnRow>& drawn = drawn_rows_[static_cast<std::size_t>(row)];
  const RowState before = StateOfRow(row);
  for (const DrawnRow& d : drawn) {
    if (!(d.before == before)) continue;
    out += d.bytes;
    SetStateOfRow(row, d.after);
    frame_ += d.counted;
    return;
  }
  const std::size_t start = out.size();
  const FrameCounters counted = frame_;
  DrawRowCheapestAnew(screen, row, out);
  drawn.push_back(DrawnRow{before, StateOfRow(row), out.substr(start), frame_ - counted});
}

void TerminalWriter::DrawRowCheapestAnew(const Screen& screen, int row, std::string& out) {
  int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
  int first = 0, last = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (Same(shown[column - 1], CellKey(screen.At(column, row)))) continue;
    if (first == 0) first = column;
    last = column;
  }
  const int pen = first > 0 && last - first >= 8 ? RowErasePen(screen, row) : kNoErase;
  std::size_t erase_size = 0;
  bool to_line_end = false;
  if (pen != kNoErase) {
    if (last == kColumns && !caps_.erase_line.empty() && (columns_ == kColumns || pen == kDefaultPen)) {
      erase_size = caps_.erase_line.size();
      to_line_end = true;
    }
    const std::size_t cells = ExpandedSize(Cap::kEraseCells, last - first + 1);
    if (cells != 0 && (erase_size == 0 || cells < erase_size)) {
      erase_size = cells;
      to_line_end = false;
    }
  }
  if (erase_size == 0) {
    if (count_limits_) CountLimit(screen, row, row);
    DrawRow(screen, row, out);
    return;
  }
  const int end = to_line_end ? kColumns : last;
  // The least the erased plan can send: its way in, its erase, and a glyph
  // for each cell of the span that no erase can show.
  std::size_t erased_least = MoveCost(first - 1, row - 1) + erase_size;
  const int erasing = ErasingPen(pen);
  if (const int erase_class = pen_class_[static_cast<std::size_t>(erasing)]; erase_class != pen_) erased_least += PenChangeSize(pen_, erase_class);
  const Known before = Save(row);
  std::string over;
  if (count_limits_) CountLimit(screen, row, row);
  DrawRow(screen, row, over);
  // Unless the limit is counted, the erased plan is not tried when it
  // cannot send less. After the erase (which leaves the cursor at the
  // span's start) the cells no erase shows are written; getting past the
  // cells between them takes a byte at least, and a change of pen four.
  if (!count_limits_) {
    int written = first - 1, written_pen = pen_class_[static_cast<std::size_t>(erasing)];
    for (int column = first; column <= end && erased_least < over.size(); ++column) {
      const Cell& cell = screen.At(column, row);
      if (Same(CellKey(cell), BlankKey(pen)) || ErasePen(cell) != kNoErase) continue;
      erased_least += (*caps_.glyphs)[invisible_[cell.attr] ? ' ' : cell.ch].size;
      if (column > written + 1) erased_least += 1;
      written = column;
      if (CellKey(cell) & kLookBit) continue;  // a blank that may take another pen
      if (PenOf(cell) != written_pen) erased_least += 4;
      written_pen = PenOf(cell);
    }
    if (over.size() <= erased_least) {
      out += over;
      return;
    }
  }
  Known drawn_over = Save(row);
  Restore(before);
  std::string erased;
  MoveTo(first - 1, row - 1, erased);
  SetPen(erasing, erased);
  erased += to_line_end ? caps_.erase_line : Expanded(Cap::kEraseCells, last - first + 1);
  std::fill(shown + first - 1, shown + end, BlankKey(pen_));
  frame_.cells_erased += end - first + 1;
  frame_.limit += erased.size();
  if (count_limits_) CountLimit(screen, row, row);
  DrawRow(screen, row, erased);
  const std::size_t least_limit = std::min(frame_.limit, drawn_over.frame.limit);
  if (over.size() <= erased.size()) {
    Restore(std::move(drawn_over));
    out += over;
  } else {
    out += erased;
  }
  frame_.limit = least_limit;
}

// One way to draw the frame: its scrolls, then every row; or the rows the
// scrolls leave alone first (those below, then those above), then the
// scrolls and the rows they move. Then the cursor.
void TerminalWriter::DrawPlan(const Screen& screen, int screen_rows, const Plan& plan, std::string& out) {
  int top = screen_rows + 1, bottom = 0;
  for (const Hint& scroll : plan.scrolls) {
    top = std::min(top, scroll.top);
    bottom = std::max(bottom, scroll.bottom);
  }
  const bool apart = plan.outside_first && top <= bottom;
  if (apart) {
    DrawRows(screen, bottom + 1, screen_rows, out);
    DrawRows(screen, 1, top - 1, out);
  }
  const std::size_t before = out.size();
  for (const Hint& scroll : plan.scrolls) ApplyScroll(screen, scroll, screen_rows, apart ? top : 1, out);
  frame_.limit += out.size() - before;
  if (apart) DrawRows(screen, top, bottom, out);
  else DrawRows(screen, 1, screen_rows, out);
  PlaceCursor(screen, out);
}

// Draws the frame the cheapest way of those tried: with the scrolls the
// screen noted, or else over what the terminal shows or after scrolling a
// block of rows (BlockPlans); each with the rows drawn in order or those
// outside the scrolled rows first. Each plan is drawn into a trial buffer
// from the same knowledge of the terminal and the shortest is sent; the
// frame's limit is the least of the plans' limits.
void TerminalWriter::DrawCheapest(const Screen& screen, int screen_rows, std::vector<Hint> hints, std::string& out) {
  std::vector<Plan> plans;
  if (!hints.empty()) {
    plans.push_back(Plan{hints, false});
  } else {
    plans.push_back(Plan{});
    for (const Hint& block : BlockPlans(screen, screen_rows)) plans.push_back(Plan{{block}, false});
  }
  for (std::size_t i = 0, n = plans.size(); i < n; ++i) {
    if (!plans[i].scrolls.empty()) plans.push_back(Plan{plans[i].scrolls, true});
  }
  if (plans.size() == 1) {
    DrawPlan(screen, screen_rows, plans[0], out);
    return;
  }
  const Known before = Save();
  std::string best;
  Known chosen = before;
  std::size_t least_limit = 0;
  keep_drawn_rows_ = true;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    Restore(before);
    std::string trial;
    DrawPlan(screen, screen_rows, plans[i], trial);
    least_limit = i == 0 ? frame_.limit : std::min(least_limit, frame_.limit);
    if (i == 0 || trial.size() < best.size()) {
      best = std::move(trial);
      chosen = Save();
    }
  }
  keep_drawn_rows_ = false;
  Restore(std::move(chosen));
  frame_.limit = least_limit;
  out += best;
}

// The commonest pen that erases blanks of a row to the way they look,
// kNoErase when no blank of the row can be erased.
int TerminalWriter::RowErasePen(const Screen& screen, int row) const { return PensOfRow(screen, row).commonest; }

int TerminalWriter::RowErasePenCounted(const Screen& screen, int row) const {
  std::array<int, 257> count{};
  int best = kNoErase, most = 0;
  for (int column = 1; column <= kColumns; ++column) {
    int pen = ErasePen(screen.At(column, row));
    if (pen == kNoErase) continue;
    int n = ++count[static_cast<std::size_t>(pen)];
    if (n > most) {
      most = n;
      best = pen;
    }
  }
  return best;
}

// The longest run of rows whose blanks erase to one pen.
TerminalWriter::Block TerminalWriter::LongestBlock(const Screen& screen, int screen_rows) const {
  Block block;
  for (int row = 1, run_start = 1, run_pen = kNoErase; row <= screen_rows; ++row) {
    int row_pen = RowErasePen(screen, row);
    if (LookOf(row_pen) != LookOf(run_pen) || row == 1) {
      run_start = row;
      run_pen = row_pen;
    }
    if (run_pen != kNoErase && row - run_start > block.bottom - block.top) block = Block{run_start, row, run_pen};
  }
  return block;
}

// Scrolls worth a trial before the cells are drawn, for the longest block
// of rows whose blanks erase to one pen, when most of its rows change and
// what a scroll brings in takes that pen: the block blanked (a scroll by
// its height), and the shift that keeps the most of its text in place.
std::vector<TerminalWriter::Hint> TerminalWriter::BlockPlans(const Screen& screen, int screen_rows) const {
  std::vector<Hint> plans;
  if (!caps_.scroll_region || (caps_.index.empty() && !caps_.scroll_up)) return plans;
  const auto [top, bottom, pen] = LongestBlock(screen, screen_rows);
  const int span = bottom - top + 1;
  if (span < 3 || LookOf(CommonestErasePen(screen, top, bottom)) != LookOf(pen)) return plans;
  // Each row as one number, so that rows are compared at once.
  auto row_hash = [](const int* keys) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < kColumns; ++i) hash = (hash ^ static_cast<std::uint32_t>(Looks(keys[i]))) * 1099511628211ull;
    return hash;
  };
  std::vector<std::uint64_t> want(static_cast<std::size_t>(span)), have(static_cast<std::size_t>(span));
  std::vector<int> text(static_cast<std::size_t>(span));
  std::vector<int> keys(kColumns);
  int changed = 0;
  for (int i = 0; i < span; ++i) {
    const int row = top + i;
    for (int column = 1; column <= kColumns; ++column) {
      keys[static_cast<std::size_t>(column - 1)] = CellKey(screen.At(column, row));
      if (!Same(keys[static_cast<std::size_t>(column - 1)], BlankKey(pen))) ++text[static_cast<std::size_t>(i)];
    }
    const int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
    want[static_cast<std::size_t>(i)] = row_hash(keys.data());
    have[static_cast<std::size_t>(i)] = row_hash(shown);
    if (!std::equal(keys.begin(), keys.end(), shown, Same)) ++changed;
  }
  if (changed * 2 < span) return plans;
  plans.push_back(Hint{top, bottom, -span});
  // Shift s: the row i + s of the terminal's block is wanted at row i.
  int best_shift = 0, best_kept = 0;
  for (int shift = 1 - span; shift < span; ++shift) {
    int kept = 0;
    for (int i = std::max(0, -shift); i < span && i + shift < span; ++i) {
      if (text[static_cast<std::size_t>(i)] > 0 && want[static_cast<std::size_t>(i)] == have[static_cast<std::size_t>(i + shift)]) kept += text[static_cast<std::size_t>(i)];
    }
    if (shift != 0 && kept > best_kept) {
      best_kept = kept;
      best_shift = shift;
    }
  }
  if (best_kept > 0) plans.push_back(Hint{top, bottom, -best_shift});
  return plans;
}

TerminalWriter::Known TerminalWriter::Save(int row) const {
  const std::size_t first = row == 0 ? 0 : static_cast<std::size_t>((row - 1) * kColumns);
  const std::size_t count = row == 0 ? shown_.size() : kColumns;
  std::vector<int> shown(shown_.begin() + static_cast<std::ptrdiff_t>(first), shown_.begin() + static_cast<std::ptrdiff_t>(first + count));
  return Known{std::move(shown), first, cursor_column_, cursor_row_, wrap_pending_, pen_, line_drawing_, cursor_visible_, cursor_style_,
               region_top_, region_bottom_, frame_};
}

void TerminalWriter::Restore(Known known) {
  std::copy(known.shown.begin(), known.shown.end(), shown_.begin() + static_cast<std::ptrdiff_t>(known.first_cell));
  cursor_column_ = known.cursor_column;
  cursor_row_ = known.cursor_row;
  wrap_pending_ = known.wrap_pending;
  pen_ = known.pen;
  line_drawing_ = known.line_drawing;
  cursor_visible_ = known.cursor_visible;
  cursor_style_ = known.cursor_style;
  region_top_ = known.region_top;
  region_bottom_ = known.region_bottom;
  frame_ = known.frame;
}

void TerminalWriter::ApplyScroll(const Screen& screen, const Hint& hint, int rows, int drawn_from, std::string& out) {
  int count = std::abs(hint.lines);
  int span = hint.bottom - hint.top + 1;
  if (hint.top < 1 || hint.bottom > rows || count > span || !caps_.scroll_region) return;
  const std::string& step = hint.lines < 0 ? caps_.index : caps_.reverse_index;
  const std::string counted = Expanded(hint.lines < 0 ? Cap::kScrollUp : Cap::kScrollDown, count);
  const bool use_counted = !counted.empty() && (step.empty() || counted.size() < step.size() * static_cast<std::size_t>(count));
  if (step.empty() && !use_counted) return;
  ++frame_.scrolls;
  // The rows that come in, blank in the pen at the time: the commonest
  // blank of where they land, so that most of their cells are done.
  int first_new = hint.lines < 0 ? hint.bottom - count + 1 : hint.top;
  int pen = CommonestErasePen(screen, first_new, first_new + count - 1);
  // The same move on the copy of what the terminal shows, first: the pen
  // may then be the one of the first cell drawn after it.
  auto row_start = [](int r) { return static_cast<std::ptrdiff_t>((r - 1) * kColumns); };
  auto first = shown_.begin() + row_start(hint.top);
  auto last = shown_.begin() + row_start(hint.bottom + 1);
  std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(count) * kColumns;
  auto new_rows = hint.lines < 0 ? last - shift : first;
  if (hint.lines < 0) std::move(first + shift, last, first);
  else std::move_backward(first, last - shift, last);
  std::fill(new_rows, new_rows + shift, BlankKey(pen));
  if (const int erasing = ErasingPen(pen, FirstDrawnPen(screen, drawn_from, LookOf(pen))); erasing != pen) {
    pen = erasing;
    std::fill(new_rows, new_rows + shift, BlankKey(pen));
  }
  SetScrollRegion(hint.top - 1, hint.bottom - 1, out);
  // The scrolling steps work in any column at the region's edge; the
  // counted scroll works on the region wherever the cursor is.
  int row = hint.lines < 0 ? hint.bottom - 1 : hint.top - 1;
  if (!use_counted && (cursor_column_ == kUnknown || cursor_row_ != row)) MoveTo(0, row, out);
  SetPen(pen, out);
  wrap_pending_ = false;  // whether a scroll keeps the wrap is not known
  if (use_counted) out += counted;
  else
    for (int i = 0; i < count; ++i) out += step;
}

void TerminalWriter::CountLimit(const Screen& screen, int first, int last) {
  // Where the cursor is after the last run: past its last cell, or, when
  // the run ended in blanks that an erase could clear, possibly where that
  // erase started (an erase leaves the cursor in place).
  int from_column = cursor_column_, from_row = cursor_row_, erase_from = kUnknown, pen = pen_;
  auto glyph_size = [this](const Cell& c) -> std::size_t { return (*caps_.glyphs)[invisible_[c.attr] ? ' ' : c.ch].size; };
  for (int row = first; row <= last; ++row) {
    const int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
    auto changed = [&](int column) { return !Same(shown[column - 1], CellKey(screen.At(column, row))); };
    for (int column = 1; column <= kColumns;) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      // Into a run of changes from either place the cursor may be: the
      // cheapest of a move, rewriting the unchanged cells before it on the
      // same row, and moving to the row's start and rewriting from there.
      auto rewrite = [&](int first) {
        std::size_t bytes = 0;
        for (int c = first; c < column; ++c) bytes += glyph_size(screen.At(c, row));
        return bytes;
      };
      auto entry = [&](int at_column) {
        auto move = [&](int to_column) -> std::size_t {
          if (at_column == to_column && from_row == row - 1) return 0;
          return MoveFromSize(at_column, from_row, true, to_column, row - 1);
        };
        std::size_t least = move(column - 1);
        if (from_row != kUnknown && at_column != kUnknown && at_column < column - 1) {
          if (from_row == row - 1) least = std::min(least, rewrite(at_column + 1));
          else if (const std::size_t vertical = VerticalSize(from_row, row - 1); vertical != kNoMove) least = std::min(least, vertical + rewrite(at_column + 1));
        }
        if (column > 1) least = std::min(least, move(0) + rewrite(1));
        return least;
      };
      std::size_t cost = entry(from_column);
      if (erase_from != kUnknown) cost = std::min(cost, entry(erase_from));
      frame_.limit += cost;
      int end = column;
      erase_from = kUnknown;
      while (end <= kColumns && changed(end)) {
        const Cell& cell = screen.At(end, row);
        const int want = PenFor(cell, pen);
        if (want != pen) frame_.limit += PenChangeSize(pen, want);
        pen = want;
        // A run of like blanks (unchanged ones inside it too) costs its
        // changed blanks or its erase, whichever is less.
        int last = end, reach = end;
        if (ErasePen(cell) != kNoErase) {
          while (reach < kColumns && Same(CellKey(screen.At(reach + 1, row)), CellKey(cell))) {
            ++reach;
            if (changed(reach)) last = reach;
          }
        }
        std::size_t cells = 0;
        for (int c = end; c <= last; ++c) cells += changed(c) ? glyph_size(screen.At(c, row)) : 0;
        std::size_t erase = cells;
        if (last > end && caps_.erase_cells) erase = std::min(erase, ExpandedSize(Cap::kEraseCells, last - end + 1));
        if (reach == kColumns && ErasePen(cell) != kNoErase && !caps_.erase_line.empty() && (columns_ == kColumns || ErasePen(cell) == kDefaultPen))
          erase = std::min(erase, caps_.erase_line.size());
        frame_.limit += erase;
        erase_from = erase < cells || (last > end && erase == cells) ? end - 1 : kUnknown;
        end = last + 1;
      }
      from_column = end - 1 < columns_ ? end - 1 : kUnknown;
      from_row = row - 1;
      column = end;
    }
  }
}

void TerminalWriter::DrawRow(const Screen& screen, int row, std::string& out) {
  int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = screen.At(column, row);
    const int key = CellKey(cell);
    if (Same(shown[column - 1], key)) {
      ++frame_.cells_skipped;
      continue;
    }
    // Most cells: a one-byte glyph right where the cursor is, in the pen
    // sent last, short of the right margin.
    if (const Glyph& glyph = (*caps_.glyphs)[cell.ch]; cursor_column_ == column - 1 && cursor_row_ == row - 1 && column < columns_ &&
                                                       glyph.size == 1 && !glyph.line_drawing && !(key & kLookBit) &&
                                                       !invisible_[cell.attr] && PenOf(cell) == pen_ && !line_drawing_) {
      out.push_back(glyph.code[0]);
      shown[column - 1] = key;
      ++frame_.cells_sent;
      cursor_column_ = column;
      wrap_pending_ = false;
      continue;
    }
    if (EraseRun(screen, row, column, out)) continue;
    // Unchanged cells before this one are sent again when that is
    // cheaper than moving over them (colour changes included): from the
    // cursor's column, on this row or after a move straight up or down to
    // it, or from the row's start.
    const int target = PenFor(screen.At(column, row), pen_);
    std::size_t least = MoveCost(column - 1, row - 1) + (pen_ != target ? PenChangeSize(pen_, target) : 0);
    int rewrite_from = 0;
    auto consider = [&](int first, std::size_t reach) {
      if (first >= column || column - first > 8) return;
      const std::size_t cost = reach + RewriteCost(screen, row, first, column);
      if (cost < least) {
        least = cost;
        rewrite_from = first;
      }
    };
    if (cursor_column_ != kUnknown && cursor_row_ != kUnknown && cursor_column_ < column - 1) {
      if (cursor_row_ == row - 1) consider(cursor_column_ + 1, 0);
      else if (const std::size_t vertical = VerticalSize(cursor_row_, row - 1); vertical != kNoMove) consider(cursor_column_ + 1, vertical);
    }
    if (cursor_row_ != row - 1 || cursor_column_ == kUnknown) consider(1, MoveCost(0, row - 1));
    if (rewrite_from > 0) {
      MoveTo(rewrite_from - 1, row - 1, out);
      for (int c = rewrite_from; c < column; ++c) WriteCell(screen, c, row, out);
    }
    MoveTo(column - 1, row - 1, out);
    WriteCell(screen, column, row, out);
  }
}

// What writing the cells first..column-1 of a row costs from the pen and
// character set now, with the change to the pen of `column` after them.
std::size_t TerminalWriter::RewriteCost(const Screen& screen, int row, int first, int column) const {
  std::size_t bytes = 0;
  int pen = pen_;
  bool drawing = line_drawing_;
  for (int c = first; c < column; ++c) {
    const Cell& cell = screen.At(c, row);
    const Glyph& glyph = (*caps_.glyphs)[invisible_[cell.attr] ? ' ' : cell.ch];
    const int want = PenFor(cell, pen);
    if (want != pen) bytes += PenChangeSize(pen, want);
    if (glyph.line_drawing != drawing) bytes += (glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing).size();
    pen = want;
    drawing = glyph.line_drawing;
    bytes += glyph.size;
  }
  const int target = PenFor(screen.At(column, row), pen);
  if (pen != target) bytes += PenChangeSize(pen, target);
  return bytes;
}

// What MoveTo would send to get there from where the cursor is.
std::size_t TerminalWriter::MoveCost(int column, int row) const {
  if (cursor_column_ == column && cursor_row_ == row) return 0;
  const std::size_t size = MoveFromSize(cursor_column_, cursor_row_, wrap_pending_, column, row);
  assert(size == MoveFrom(cursor_column_, cursor_row_, wrap_pending_, column, row).size);
  return size;
}

const TerminalWriter::Move& TerminalWriter::MoveFromCursor(int column, int row) const {
  PricedMove key{cursor_column_, cursor_row_, wrap_pending_, column, row, region_top_, region_bottom_, rows_, {}};
  if (!(key == priced_)) {
    key.move = MoveFrom(cursor_column_, cursor_row_, wrap_pending_, column, row);
    priced_ = key;
  }
  return priced_.move;
}

// Erases the run of like blanks from `column` when that is shorter than
// writing them; `column` is then its last cell.
bool TerminalWriter::EraseRun(const Screen& screen, int row, int& column, std::string& out) {
  const Cell& cell = screen.At(column, row);
  int pen = ErasePen(cell);
  if (pen == kNoErase) return false;
  const int key = CellKey(cell);
  int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
  int end = column, last_changed = column;
  while (end < kColumns && Same(CellKey(screen.At(end + 1, row)), key)) {
    ++end;
    if (!Same(shown[end - 1], key)) last_changed = end;
  }
  const int count = last_changed - column + 1;
  std::size_t erase_size = 0;
  bool to_line_end = false;
  // To the end of the line, as long as no colour goes past column 80.
  if (end == kColumns && !caps_.erase_line.empty() && (columns_ == kColumns || pen == kDefaultPen)) {
    erase_size = caps_.erase_line.size();
    to_line_end = true;
  }
  if (caps_.erase_cells && count > 1) {
    const std::size_t chars = ExpandedSize(Cap::kEraseCells, count);
    if (erase_size == 0 || chars < erase_size) {
      erase_size = chars;
      to_line_end = false;
    }
  }
  if (erase_size == 0 || EraseCost(screen, row, column, last_changed, erase_size, to_line_end) >= static_cast<std::size_t>(count)) return false;
  MoveTo(column - 1, row - 1, out);
  SetPen(ErasingPen(pen), out);
  out += to_line_end ? caps_.erase_line : Expanded(Cap::kEraseCells, count);
  const int last = to_line_end ? kColumns : last_changed;
  std::fill(shown + column - 1, shown + last, BlankKey(pen_));
  frame_.cells_erased += last - column + 1;
  column = last;
  return true;
}

// An erase of cells leaves the cursor where it began, blanks leave it
// after them: the erase also pays for the longer way on to the row's next
// change, when there is one.
std::size_t TerminalWriter::EraseCost(const Screen& screen, int row, int column, int last, std::size_t erase_size, bool to_line_end) const {
  if (to_line_end) return erase_size;
  const int* shown = &shown_[static_cast<std::size_t>((row - 1) * kColumns)];
  int next = last + 1;
  while (next <= kColumns && Same(shown[next - 1], CellKey(screen.At(next, row)))) ++next;
  if (next > kColumns) return erase_size;
  const std::size_t from_start = CheapestSize(column - 1, row - 1, next - 1, row - 1);
  const std::size_t from_end = next - 1 == last ? 0 : CheapestSize(last, row - 1, next - 1, row - 1);
  assert(from_start == CheapestMove(column - 1, row - 1, next - 1, row - 1).size);
  return erase_size + (from_start > from_end ? from_start - from_end : 0);
}

// The shortest way from one cell to another (0-based): the absolute move,
// or a move along the column followed by one along the row. Neither part
// touches the other's axis, so each is the cheapest of its own kind.
TerminalWriter::Move TerminalWriter::CheapestMove(int from_column, int from_row, int column, int row) const {
  Move best = CapMove(Cap::kCursorTo, row, column);
  std::optional<Move> vertical = VerticalMove(from_row, row);
  if (!vertical || vertical->size >= best.size) return best;
  std::optional<Move> horizontal = HorizontalMove(from_column, column);
  if (horizontal && vertical->size + horizontal->size < best.size) best = Joined(*vertical, *horizontal);
  return best;
}

namespace {
// Keeps the smaller size, a size of 0 being a move that does not exist.
void KeepSmaller(std::size_t& best, std::size_t size) {
  if (size != 0 && size < best) best = size;
}
}  // namespace

std::size_t TerminalWriter::CheapestSize(int from_column, int from_row, int column, int row) const {
  const std::size_t absolute = ExpandedSize(Cap::kCursorTo, row, column);
  const std::size_t vertical = VerticalSize(from_row, row);
  if (vertical == kNoMove || vertical >= absolute) return absolute;
  const std::size_t horizontal = HorizontalSize(from_column, column);
  return horizontal != kNoMove && vertical + horizontal < absolute ? vertical + horizontal : absolute;
}

std::size_t TerminalWriter::VerticalSize(int from_row, int row) const {
  if (row == from_row) return 0;
  if (from_row < 0 || row < 0 || from_row >= rows_ || row >= rows_) return VerticalSizeCounted(from_row, row);
  if (vertical_sizes_top_ != region_top_ || vertical_sizes_bottom_ != region_bottom_ || vertical_sizes_rows_ != rows_) {
    vertical_sizes_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(rows_), kSizeUnknown);
    vertical_sizes_top_ = region_top_;
    vertical_sizes_bottom_ = region_bottom_;
    vertical_sizes_rows_ = rows_;
  }
  std::uint8_t& kept = vertical_sizes_[static_cast<std::size_t>(from_row) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row)];
  return KeptSize(kept, [&] { return VerticalSizeCounted(from_row, row); });
}

template <typename Counted>
std::size_t TerminalWriter::KeptSize(std::uint8_t& kept, Counted counted) {
  if (kept == kSizeUnknown) {
    const std::size_t size = counted();
    if (size != kNoMove && size >= kSizeUnknown) return size;  // too large to keep
    kept = size == kNoMove ? kSizeNone : static_cast<std::uint8_t>(size);
  }
  return kept == kSizeNone ? kNoMove : kept;
}

std::size_t TerminalWriter::VerticalSizeCounted(int from_row, int row) const {
  if (row == from_row) return 0;
  std::size_t best = kNoMove;
  EachVerticalMove(from_row, row, [&best](std::size_t size, const auto&) { KeepSmaller(best, size); });
  return best;
}

std::size_t TerminalWriter::HorizontalSize(int from_column, int column) const {
  if (column == from_column) return 0;
  if (from_column < 0 || column < 0 || from_column > kColumns || column >= kColumns) return HorizontalSizeCounted(from_column, column);
  if (horizontal_sizes_.empty()) horizontal_sizes_.assign(static_cast<std::size_t>((kColumns + 1) * kColumns), kSizeUnknown);
  std::uint8_t& kept = horizontal_sizes_[static_cast<std::size_t>(from_column * kColumns + column)];
  return KeptSize(kept, [&] { return HorizontalSizeCounted(from_column, column); });
}

std::size_t TerminalWriter::HorizontalSizeCounted(int from_column, int column) const {
  if (column == from_column) return 0;
  std::size_t best = kNoMove;
  EachHorizontalMove(from_column, column, [&best](std::size_t size, const auto&) { KeepSmaller(best, size); });
  return best;
}

std::size_t TerminalWriter::RepeatedSize(Step one, int n) const {
  const std::size_t step = StepText(one).size();
  return step == 0 || n > 4 ? 0 : step * static_cast<std::size_t>(n);
}

std::size_t TerminalWriter::MoveFromSize(int from_column, int from_row, bool wrap, int column, int row) const {
  if (from_column != kUnknown && from_row != kUnknown) return CheapestSize(from_column, from_row, column, row);
  std::size_t best = ExpandedSize(Cap::kCursorTo, row, column);
  if (wrap && from_row != kUnknown) {
    if (!caps_.line_start.empty()) KeepSmaller(best, caps_.line_start.size() + CheapestSize(0, from_row, column, row));
    const std::size_t to_column = ExpandedSize(Cap::kColumnTo, column);
    const std::size_t vertical = VerticalSize(from_row, row);
    if (to_column != 0 && vertical != kNoMove) KeepSmaller(best, to_column + vertical);
  }
  return best;
}

const std::string& TerminalWriter::StepText(Step step) const {
  static const std::string kNone;
  switch (step) {
    case Step::kNone: break;
    case Step::kLineStart: return caps_.line_start;
    case Step::kLeftOne: return caps_.left_one;
    case Step::kRightOne: return caps_.right_one;
    case Step::kUpOne: return caps_.up_one;
    case Step::kDownOne: return caps_.down_one;
  }
  return kNone;
}

TerminalWriter::Move TerminalWriter::StepMove(Step step, int repeat) const {
  Move move;
  move.pieces[0].step = step;
  move.pieces[0].repeat = repeat;
  move.count = 1;
  move.size = StepText(step).size() * static_cast<std::size_t>(repeat);
  return move;
}

TerminalWriter::Move TerminalWriter::CapMove(Cap cap, int a, int b) const {
  Move move;
  move.pieces[0] = Move::Piece{Step::kNone, 1, cap, a, b};
  move.count = 1;
  move.size = ExpandedSize(cap, a, b);
  return move;
}

// One move after the other (no more than four pieces in all).
TerminalWriter::Move TerminalWriter::Joined(Move first, const Move& then) {
  for (int i = 0; i < then.count; ++i) first.pieces[static_cast<std::size_t>(first.count++)] = then.pieces[static_cast<std::size_t>(i)];
  first.size += then.size;
  return first;
}

void TerminalWriter::AppendMove(const Move& move, std::string& out) const {
  for (int i = 0; i < move.count; ++i) {
    const Move::Piece& piece = move.pieces[static_cast<std::size_t>(i)];
    if (piece.step == Step::kNone) CapString(piece.cap).AppendTo(out, piece.a, piece.b);
    else
      for (int n = 0; n < piece.repeat; ++n) out += StepText(piece.step);
  }
}

namespace {
// Keeps the shorter of the two, a move that does not exist being empty.
template <typename Move>
void KeepShorter(Move& best, const Move& move) {
  if (move.size != 0 && move.size < best.size) best = move;
}
}  // namespace

// Each way down or up from one row to another, the column kept, that is
// known to be safe: its size (0 when the terminal has no such way) and how
// to make it.
template <typename Each>
void TerminalWriter::EachVerticalMove(int from_row, int row, Each each) const {
  const int down = row - from_row;
  bool feeds_safe = down > 0;
  for (int r = from_row; r < row && feeds_safe; ++r) feeds_safe = LineFeedSafe(r);
  if (feeds_safe) each(RepeatedSize(Step::kDownOne, down), [=, this] { return StepMove(Step::kDownOne, down); });  // line feeds
  if (StaysClearOfMargins(from_row, row)) {
    if (down == -1) each(StepText(Step::kUpOne).size(), [this] { return StepMove(Step::kUpOne); });  // straight up
    if (down < -1) each(ExpandedSize(Cap::kUp, -down), [=, this] { return CapMove(Cap::kUp, -down); });
    if (down > 0) each(ExpandedSize(Cap::kDown, down), [=, this] { return CapMove(Cap::kDown, down); });  // straight down (never scrolls)
  }
  each(ExpandedSize(Cap::kRowTo, row), [=, this] { return CapMove(Cap::kRowTo, row); });  // row only
}

// Each way along the row from one column to another, as EachVerticalMove.
template <typename Each>
void TerminalWriter::EachHorizontalMove(int from_column, int column, Each each) const {
  const int right = column - from_column;
  const std::size_t cr = caps_.line_start.size();
  if (column == 0) each(cr, [this] { return StepMove(Step::kLineStart); });  // CR: the row's start
  if (right > 0) {
    each(RepeatedSize(Step::kRightOne, right), [=, this] { return StepMove(Step::kRightOne, right); });  // a few steps right
    each(ExpandedSize(Cap::kRight, right), [=, this] { return CapMove(Cap::kRight, right); });          // counted move right
  }
  if (right < 0) {
    each(RepeatedSize(Step::kLeftOne, -right), [=, this] { return StepMove(Step::kLeftOne, -right); });  // a few steps left
    each(ExpandedSize(Cap::kLeft, -right), [=, this] { return CapMove(Cap::kLeft, -right); });          // counted move left
  }
  if (const std::size_t steps = ExpandedSize(Cap::kRight, column); cr != 0 && column > 0 && steps != 0)  // CR, then right
    each(cr + steps, [=, this] { return Joined(StepMove(Step::kLineStart), CapMove(Cap::kRight, column)); });
  each(ExpandedSize(Cap::kColumnTo, column), [=, this] { return CapMove(Cap::kColumnTo, column); });  // column only
}

namespace {
// The shortest of the ways an Each...Move function gives, made; nullopt
// when there is none.
template <typename Move, typename Ways>
std::optional<Move> Shortest(Ways ways) {
  std::optional<Move> best;
  std::size_t best_size = static_cast<std::size_t>(-1);
  ways([&](std::size_t size, const auto& make) {
    if (size == 0 || size >= best_size) return;
    best_size = size;
    best = make();
  });
  return best;
}
}  // namespace

// Down or up from one row to another, the column kept; nullopt when no
// such move is known to be safe.
std::optional<TerminalWriter::Move> TerminalWriter::VerticalMove(int from_row, int row) const {
  if (row == from_row) return Move{};
  return Shortest<Move>([&](const auto& each) { EachVerticalMove(from_row, row, each); });
}

// Along the row from one column to another; nullopt when there is no way.
std::optional<TerminalWriter::Move> TerminalWriter::HorizontalMove(int from_column, int column) const {
  if (column == from_column) return Move{};
  return Shortest<Move>([&](const auto& each) { EachHorizontalMove(from_column, column, each); });
}

// A relative move up or down between these rows is not stopped at a
// margin of the scrolling region: a move up stops at the top margin when it
// starts at or below it, a move down at the bottom margin when it starts at
// or above it.
bool TerminalWriter::StaysClearOfMargins(int from_row, int row) const {
  if (!caps_.scroll_region) return true;  // never set: the whole screen
  if (region_top_ == kUnknown) return false;
  if (row < from_row) return from_row < region_top_ || row >= region_top_;
  return from_row > region_bottom_ || row <= region_bottom_;
}

const Parameterized& TerminalWriter::CapString(Cap cap) const {
  switch (cap) {
    case Cap::kCursorTo: break;
    case Cap::kRight: return caps_.right;
    case Cap::kLeft: return caps_.left;
    case Cap::kUp: return caps_.up;
    case Cap::kDown: return caps_.down;
    case Cap::kColumnTo: return caps_.column_to;
    case Cap::kRowTo: return caps_.row_to;
    case Cap::kEraseCells: return caps_.erase_cells;
    case Cap::kScrollUp: return caps_.scroll_up;
    case Cap::kScrollDown: return caps_.scroll_down;
  }
  return caps_.cursor_to;
}

// A line feed in this row moves the cursor down without scrolling.
bool TerminalWriter::LineFeedSafe(int row) const {
  return region_bottom_ != kUnknown && row != region_bottom_ && row < rows_ - 1;
}

void TerminalWriter::MoveTo(int column, int row, std::string& out) {
  if (cursor_column_ == column && cursor_row_ == row) return;
  AppendMove(MoveFromCursor(column, row), out);
  ++frame_.moves;
  cursor_column_ = column;
  cursor_row_ = row;
  wrap_pending_ = false;
}

// The cheapest move from a place (its column unknown after a glyph in the
// last column, when the terminal holds the wrap: a carriage return still
// takes the cursor to the row's start from there).
TerminalWriter::Move TerminalWriter::MoveFrom(int from_column, int from_row, bool wrap, int column, int row) const {
  if (from_column != kUnknown && from_row != kUnknown) return CheapestMove(from_column, from_row, column, row);
  Move best = CapMove(Cap::kCursorTo, row, column);
  if (wrap && from_row != kUnknown) {
    // A carriage return, or a move to the column (either ends the wrap),
    // then along the column.
    if (!caps_.line_start.empty()) KeepShorter(best, Joined(StepMove(Step::kLineStart), CheapestMove(0, from_row, column, row)));
    const Move to_column = CapMove(Cap::kColumnTo, column);
    std::optional<Move> vertical = VerticalMove(from_row, row);
    if (to_column.size != 0 && vertical) KeepShorter(best, Joined(to_column, *vertical));
  }
  return best;
}

// A pen's SGR in this mode, made the first time it is asked for.
const std::string& TerminalWriter::SgrOf(int pen) const {
  std::string& sgr = sgr_[static_cast<std::size_t>(pen)];
  if (sgr.empty()) sgr = pen == kDefaultPen ? std::string("\x1b[0m") : Sgr(static_cast<std::uint8_t>(pen), mode_);
  return sgr;
}

// The shortest SGR from one pen class to another: only the colour that
// changes when neither blinks differently, else the complete SGR.
std::string TerminalWriter::PenChange(int from, int to) const {
  const std::string& full = SgrOf(to);
  if (from == kUnknown || mode_.monochrome || to == kDefaultPen) return full;
  const PenParts& want = parts_[static_cast<std::size_t>(to)];
  if (from == kDefaultPen) return want.blink ? full : "\x1b[" + Number(want.fg) + ";" + Number(want.bg) + "m";
  const PenParts& have = parts_[static_cast<std::size_t>(from)];
  if (have.blink != want.blink) return full;
  if (have.bg == want.bg) return "\x1b[" + Number(want.fg) + "m";
  if (have.fg == want.fg) return "\x1b[" + Number(want.bg) + "m";
  return "\x1b[" + Number(want.fg) + ";" + Number(want.bg) + "m";
}

// The size of PenChange(from, to), without building it.
std::size_t TerminalWriter::PenChangeSize(int from, int to) const {
  const std::size_t full = SgrOf(to).size();
  if (from == kUnknown || mode_.monochrome || to == kDefaultPen) return full;
  auto digits = [](int n) -> std::size_t { return n >= 100 ? 3 : n >= 10 ? 2 : 1; };
  const PenParts& want = parts_[static_cast<std::size_t>(to)];
  // "\x1b[", the numbers with a ";" between them, "m".
  const std::size_t both = 4 + digits(want.fg) + digits(want.bg);
  if (from == kDefaultPen) return want.blink ? full : both;
  const PenParts& have = parts_[static_cast<std::size_t>(from)];
  if (have.blink != want.blink) return full;
  if (have.bg == want.bg) return 3 + digits(want.fg);
  if (have.fg == want.fg) return 3 + digits(want.bg);
  return both;
}

void TerminalWriter::SetPen(int pen, std::string& out) {
  int pen_class = pen_class_[static_cast<std::size_t>(pen)];
  if (pen_class == pen_) return;
  out += PenChange(pen_, pen_class);
  pen_ = pen_class;
  ++frame_.colour_changes;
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
    const Glyph& glyph = (*caps_.glyphs)[hidden ? ' ' : static_cast<std::uint8_t>(c)];
    if (glyph.line_drawing != line_drawing) {
      out += glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing;
      line_drawing = glyph.line_drawing;
    }
    out += glyph.bytes();
  }
  if (line_drawing) out += caps_.exit_line_drawing;
  if (attr) out += "\x1b[0m";
}

void TerminalWriter::WriteCell(const Screen& screen, int column, int row, std::string& out, bool own_pen) {
  const Cell& cell = screen.At(column, row);
  const bool hidden = invisible_[cell.attr];
  SetPen(own_pen ? PenOf(cell) : PenFor(cell, pen_), out);
  const Glyph& glyph = (*caps_.glyphs)[hidden ? ' ' : cell.ch];
  if (glyph.line_drawing != line_drawing_) {
    out += glyph.line_drawing ? caps_.enter_line_drawing : caps_.exit_line_drawing;
    line_drawing_ = glyph.line_drawing;
  }
  // Most glyphs are one byte: a push is far cheaper than an append.
  if (glyph.size == 1) out.push_back(glyph.code[0]);
  else out += glyph.bytes();
  shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] = glyph.Blank() ? BlankKey(pen_) : CellKey(cell);
  ++frame_.cells_sent;
  // At the right margin the terminal holds a pending wrap: position unknown.
  cursor_column_ = column < columns_ ? column : kUnknown;
  wrap_pending_ = column >= columns_;
}

void TerminalWriter::PlaceCursor(const Screen& screen, std::string& out) {
  bool visible = screen.CursorVisible();
  if (visible) {
    int column = std::clamp(screen.CursorColumn(), 1, kColumns);
    int row = std::clamp(screen.CursorRow(), 1, screen_rows_);
    // Some terminals draw the cursor in its cell's foreground colour: a
    // blank under it that shows another foreground is written again.
    if (shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] != CellKey(screen.At(column, row))) {
      MoveTo(column - 1, row - 1, out);
      WriteCell(screen, column, row, out, true);
    }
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
