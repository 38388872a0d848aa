#include "tests/support/vterm_model.h"

#include <vterm.h>

#include <cstdio>

#include "platform/cp437.h"
#include "platform/unicode.h"

namespace platform {
namespace {

// The user pointer is the model given when the callbacks were registered. Returning 1 tells
// libvterm the property was accepted; those not stored here are accepted too.
int SettermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* model = static_cast<VtermModel*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) model->alt_screen = value->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) model->cursor_visible = value->boolean;
  return 1;
}

int MoveCursor(VTermPos pos, VTermPos, int, void* user) {
  auto* model = static_cast<VtermModel*>(user);
  model->cursor_row = pos.row + 1;
  model->cursor_column = pos.col + 1;
  return 1;
}

// The entries are positional, so their order must follow libvterm's struct; null ones are skipped.
// The table is static because libvterm keeps a pointer to it.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, MoveCursor, SettermProp, nullptr, nullptr, nullptr, nullptr,
};

// Gives -1 for the default colour, the palette index for an indexed one, and 1000 for a direct RGB
// colour. Expected yields at most 15, so 1000 always shows up as a difference.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 1000;  // a colour we never send
}

// PC attributes keep blue in bit 0 and red in bit 2, ANSI the other way round, so the two bits
// swap: 1 (blue) becomes 4, 6 (brown) becomes 3, and 2 (green) stays.
constexpr int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string Show(const VtermModel::Seen& s) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "U+%04X fg %d bg %d%s%s%s%s%s", static_cast<unsigned>(s.ch), s.fg, s.bg,
                s.bold ? " bold" : "", s.italic ? " italic" : "", s.underline ? " underline" : "",
                s.blink ? " blink" : "", s.reverse ? " reverse" : "");
  return buffer;
}

bool Same(const VtermModel::Seen& a, const VtermModel::Seen& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

// The characters of a cell's Unicode text, empty for a code page 437 cell.
std::u32string Characters(const Screen& screen, const Cell& cell) {
  std::u32string out;
  if (!cell.IsText()) return out;
  for (std::string_view text = screen.TextBytes(cell); !text.empty();) {
    unicode::Decoded d = unicode::Decode(text);
    out += d.character;
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  return out;
}

// A blank that shows its background alone.
bool PlainBlank(const VtermModel::Seen& s) { return s.ch == U' ' && !s.underline && !s.reverse && !s.blink; }

}  // namespace

// libvterm takes rows before columns. The alternate screen must be enabled for programs to switch
// to it, and the callbacks are set before the reset so that the state it reports reaches the
// model. As libvterm keeps this pointer, the model must stay at its address.
VtermModel::VtermModel(int columns, int rows) : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

// Frees the screen as well, which belongs to the terminal.
VtermModel::~VtermModel() { vterm_free(vt_); }

// A sequence may be cut between two calls, since libvterm keeps its parser state.
void VtermModel::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

// The stored size must change together with libvterm's, as RowText and CompareWithScreen use it
// for their bounds.
void VtermModel::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
}

VtermModel::Seen VtermModel::At(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  Seen s;
  s.ch = cell.chars[0] == 0xFFFFFFFFu ? kTrail : cell.chars[0] ? cell.chars[0] : U' ';
  s.fg = ColourIndex(cell.fg, true);
  s.bg = ColourIndex(cell.bg, false);
  s.bold = cell.attrs.bold;
  s.italic = cell.attrs.italic;
  s.underline = cell.attrs.underline != 0;
  s.blink = cell.attrs.blink;
  s.reverse = cell.attrs.reverse;
  return s;
}

VtermModel::Held VtermModel::HeldAt(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  Held held;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0 && cell.chars[i] != 0xFFFFFFFFu; ++i)
    held.chars += static_cast<char32_t>(cell.chars[i]);
  held.width = cell.chars[0] == 0xFFFFFFFFu ? 0 : cell.width;
  return held;
}

std::string VtermModel::RowText(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) {
    if (const char32_t ch = At(column, row).ch; ch != kTrail) AppendUtf8(out, ch);
  }
  return out;
}

VtermModel::Seen Expected(const Cell& cell, DisplayMode mode, bool italic, char32_t shown) {
  VtermModel::Seen s;
  bool bit7 = cell.attr & 0x80;
  s.blink = bit7 && mode.bit7 == Bit7::Blink;
  s.ch = shown != 0 ? shown : Cp437ToUnicode(cell.ch);
  s.bold = (cell.style & text_style::kBold) != 0;
  s.italic = italic && (cell.style & text_style::kItalic) != 0;
  s.underline = (cell.style & text_style::kUnderline) != 0 || (!italic && (cell.style & text_style::kItalic) != 0);
  if (mode.monochrome) {
    int colours = cell.attr & 0x77;
    if (colours == 0) return VtermModel::Seen{};
    s.reverse = (cell.attr & 0x70) == 0x70;
    s.bold = s.bold || (cell.attr & 0x08) != 0;
    s.underline = s.underline || colours == 0x01;
    return s;
  }
  s.fg = AnsiColour(cell.attr & 7) + (cell.attr & 8);
  s.bg = AnsiColour((cell.attr >> 4) & 7) + (bit7 && mode.bit7 == Bit7::BrightBackground ? 8 : 0);
  return s;
}

std::string CompareWithScreen(const VtermModel& vt, const Screen& screen, DisplayMode mode, bool italic) {
  std::string out;
  int differences = 0;
  for (int row = 1; row <= vt.rows(); ++row) {
    for (int column = 1; column <= vt.columns(); ++column) {
      VtermModel::Seen seen = vt.At(column, row);
      VtermModel::Seen want;
      std::u32string cluster;
      if (column <= screen.Columns() && row <= screen.Rows()) {
        const Cell& cell = screen.At(column, row);
        cluster = Characters(screen, cell);
        const char32_t shown = cell.Part() == cell_part::kTrail ? VtermModel::kTrail : cluster.empty() ? 0 : cluster[0];
        want = Expected(cell, mode, italic, shown);
      }
      // The emulator shows a wide character's trail in its lead's colours,
      // whatever it keeps there.
      if (want.ch == VtermModel::kTrail && seen.ch == VtermModel::kTrail) continue;
      // A cluster's joining characters are in its cell (as many as the
      // emulator keeps).
      if (cluster.size() > 1 && want.ch == cluster[0]) {
        const std::u32string held = vt.HeldAt(column, row).chars;
        if (held != cluster.substr(0, VTERM_MAX_CHARS_PER_CELL)) seen.ch = 0xFFFD;
      }
      // No one sees a blank's foreground, nor its bold or italic, except
      // where a visible cursor may take them.
      const bool under_cursor = vt.cursor_visible && column == vt.cursor_column && row == vt.cursor_row;
      if (!under_cursor && PlainBlank(want) && PlainBlank(seen)) seen.fg = want.fg;
      if (!under_cursor && want.ch == U' ' && seen.ch == U' ') {
        seen.bold = want.bold;
        seen.italic = want.italic;
      }
      if (Same(seen, want)) continue;
      if (++differences <= 8) {
        char where[64];
        std::snprintf(where, sizeof where, "(%d,%d)", column, row);
        out +=
            std::string(where) +
            (column <= screen.Columns() && row <= screen.Rows() ? " cell " + std::to_string(screen.At(column, row).ch) +
                                                                      "/" + std::to_string(screen.At(column, row).attr)
                                                                : std::string(" outside")) +
            ": want " + Show(want) + ", terminal shows " + Show(seen) + "\n";
      }
    }
  }
  if (differences > 8) out += std::to_string(differences) + " cells differ\n";
  return out;
}

// Copies the writer's bytes, putting the default colours around every
// sequence that erases or scrolls (those a terminal without background
// colour erase fills with the default colours) and the SGRs since the
// last complete one after it (`pen`, kept from call to call).
std::string WithoutBackgroundErase(std::string_view in, std::string& pen) {
  // Each turn takes one whole escape sequence or a single byte. Only the pen outlives a call, so a
  // sequence has to arrive complete within one piece of input.
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t end = i + 1;
    // A line feed counts because it scrolls at the bottom of the screen.
    bool erases = in[i] == '\n';
    bool sgr = false;
    if (in[i] == '\x1b' && i + 1 < in.size()) {
      if (in[i + 1] == '[') {
        end = i + 2;
        while (end < in.size() && (static_cast<unsigned char>(in[end]) < 0x40 || static_cast<unsigned char>(in[end]) > 0x7E)) ++end;
        char final = end < in.size() ? in[end] : 0;
        // Steps past the final byte. In a sequence cut off at the end of the input this goes
        // beyond its size; substr then takes what is there and the loop ends.
        ++end;
        sgr = final == 'm';
        erases = std::string_view("KXJSTLM@P").find(final) != std::string_view::npos;
      } else {
        end = i + 1;
        while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x2F) ++end;
        char final = end < in.size() ? in[end] : 0;
        ++end;
        // ESC M, D and E move the cursor by a line and scroll at the edge of the region.
        erases = final == 'M' || final == 'D' || final == 'E';
      }
    }
    std::string_view piece = in.substr(i, end - i);
    // A complete SGR starts afresh, others add to it.
    if (sgr) pen = piece.starts_with("\x1b[0") || piece == "\x1b[m" ? std::string(piece) : pen + std::string(piece);
    if (erases) {
      // After "\x1b[0;44m", an erase "\x1b[K" comes out as "\x1b[0m\x1b[K\x1b[0;44m": it fills
      // with the default colours, and the blue background is back for the text that follows.
      out += "\x1b[0m";
      out += piece;
      out += pen;
    } else {
      out += piece;
    }
    i = end;
  }
  return out;
}

}  // namespace platform
