// How each cell is sent to the terminal. A code page 437 byte: as UTF-8,
// or in a locale that is not UTF-8 through the terminal's line-drawing set,
// the locale's own characters and ASCII stand-ins. A cell of Unicode text:
// as its UTF-8, or in a locale that is not UTF-8 as the locale's own
// character where it has one as wide, else "?" (a blank and "?" for a wide
// character); never a byte of UTF-8 there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

// How one code page 437 byte is sent: the bytes (at most four), and
// whether they need the terminal's line-drawing set.
struct Glyph {
  char code[4] = {};
  std::uint8_t size = 0;
  bool line_drawing = false;
  constexpr std::string_view bytes() const { return {code, size}; }
  constexpr bool Blank() const { return size == 1 && code[0] == ' ' && !line_drawing; }
};
using GlyphTable = std::array<Glyph, 256>;

// How one cell is sent: a code page 437 byte's glyph, or the bytes of
// Unicode text (`size` of them at `long_code`), and the cells they take:
// 2 for a wide character's lead cell, which its trail cell (0, nothing
// sent) goes with.
struct CellGlyph : Glyph {
  std::uint8_t cells = 1;
  const char* long_code = nullptr;
  constexpr CellGlyph() = default;
  constexpr CellGlyph(const Glyph& glyph) : Glyph(glyph) {}  // NOLINT: a glyph is a cell's glyph
  constexpr std::string_view bytes() const { return {long_code != nullptr ? long_code : code, size}; }
};

// Every glyph as UTF-8 (00h and FFh are blanks), as constant data.
extern const GlyphTable kUtf8Glyphs;
// For a locale that is not UTF-8: ASCII as itself, box and block graphics
// through the terminal's line-drawing set (terminfo acsc) when it has them,
// other glyphs as the locale's own character when `local` gives one, and
// "+", "-", "|", "#" or "?" otherwise.
GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local);

// The glyphs of cells of Unicode text (Cell::text not 0).
class TextGlyphs {
 public:
  // The locale's bytes (at most four) for a character shown `width`
  // cells wide, empty when it has none; `context` is the one given here.
  using Local = std::string (*)(const void* context, char32_t character, int width);
  // UTF-8 without `local`.
  TextGlyphs() = default;
  TextGlyphs(Local local, const void* context) : local_(local), context_(context) {}
  bool Utf8() const { return local_ == nullptr; }
  CellGlyph Of(const Screen& screen, const Cell& cell) const;

 private:
  CellGlyph InLocale(const Screen& screen, const Cell& cell) const;

  Local local_ = nullptr;
  const void* context_ = nullptr;
};

}  // namespace platform
