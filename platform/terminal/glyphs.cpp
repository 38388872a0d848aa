#include "platform/terminal/glyphs.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/unicode.h"

namespace platform {
namespace {

// The code page 437 graphics the line-drawing set can show, with their
// VT100 name (as in terminfo acsc; 0 for none) and plain ASCII stand-in.
struct LineDrawing {
  const char* glyphs;
  char vt100;
  char ascii;
};
constexpr LineDrawing kLineDrawings[] = {
    {"\xC4\xCD", 'q', '-'},
    {"\xB3\xBA", 'x', '|'},
    {"\xDA\xC9\xD6\xD5", 'l', '+'},
    {"\xBF\xBB\xB7\xB8", 'k', '+'},
    {"\xC0\xC8\xD3\xD4", 'm', '+'},
    {"\xD9\xBC\xBD\xBE", 'j', '+'},
    {"\xC3\xCC\xC7\xC6", 't', '+'},
    {"\xB4\xB9\xB6\xB5", 'u', '+'},
    {"\xC2\xCB\xD2\xD1", 'w', '+'},
    {"\xC1\xCA\xD0\xCF", 'v', '+'},
    {"\xC5\xCE\xD7\xD8", 'n', '+'},
    {"\xB0\xB1\xB2", 'a', '#'},
    {"\xDB", '0', '#'},
    {"\xDC\xDF\xDD\xDE", 0, '#'},
    {"\x04", '`', '*'},
    {"\xF8", 'f', 'o'},
    {"\xF1", 'g', '+'},
    {"\xF9\xFA\x07", '~', '.'},
    {"\xF3", 'y', '<'},
    {"\xF2", 'z', '>'},
    {"\xE3", '{', 'n'},
    {"\x9C", '}', 'L'},
    {"\x18", '-', '^'},
    {"\x19", '.', 'v'},
    {"\x1A", '+', '>'},
    {"\x1B", ',', '<'},
};

LineDrawing LineDrawingFor(std::uint8_t ch) {
  for (const LineDrawing& drawing : kLineDrawings)
    if (std::string_view(drawing.glyphs).find(static_cast<char>(ch)) != std::string_view::npos) return drawing;
  return {"", 0, '?'};
}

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
  for (int ch = 0; ch < 256; ++ch)
    table[static_cast<std::size_t>(ch)] = Utf8Glyph(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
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

CellGlyph TextGlyphs::Of(const Screen& screen, const Cell& cell) const {
  CellGlyph glyph;
  if (cell.Part() == cell_part::kTrail) {
    glyph.cells = 0;
    return glyph;
  }
  if (local_) return InLocale(screen, cell);
  glyph.cells = cell.Part() == cell_part::kLead ? 2 : 1;
  const std::string_view bytes = screen.TextBytes(cell);
  glyph.long_code = bytes.data();
  glyph.size = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 255));
  return glyph;
}

// A cluster shows its first character: the locale's, or "?".
CellGlyph TextGlyphs::InLocale(const Screen& screen, const Cell& cell) const {
  const int width = cell.Part() == cell_part::kLead ? 2 : 1;
  const char32_t character = unicode::Decode(screen.TextBytes(cell)).character;
  std::string own = character < 0x80 && width == 1 ? std::string(1, static_cast<char>(character))
                                                   : local_(context_, character, width);
  if (own.empty() || own.size() > sizeof(Glyph{}.code)) own = width == 2 ? " ?" : "?";
  CellGlyph glyph = MakeGlyph(own);
  glyph.cells = static_cast<std::uint8_t>(width);
  return glyph;
}

}  // namespace platform
