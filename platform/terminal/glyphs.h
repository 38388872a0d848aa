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
#include <unordered_map>

#include "platform/screen.h"

namespace platform {

// How one cell is sent: the bytes (at most four in `code`, or `size` of
// them at `long_code`), whether they need the terminal's line-drawing set,
// and the cells they take: 2 for a wide character's lead cell, which its
// trail cell (0, nothing sent) goes with.
struct Glyph {
  char code[4] = {};
  std::uint8_t size = 0;
  bool line_drawing = false;
  std::uint8_t cells = 1;
  const char* long_code = nullptr;
  constexpr std::string_view bytes() const { return {long_code != nullptr ? long_code : code, size}; }
  constexpr bool Blank() const { return size == 1 && code[0] == ' ' && !line_drawing; }
};
using GlyphTable = std::array<Glyph, 256>;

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
  // The locale's bytes for a character shown `width` cells wide, empty
  // when it has none.
  using Local = std::function<std::string(char32_t, int width)>;
  // UTF-8 without `local`.
  TextGlyphs() = default;
  explicit TextGlyphs(Local local) : local_(std::move(local)) {}
  bool Utf8() const { return !local_; }
  Glyph Of(const Screen& screen, const Cell& cell) const;

 private:
  Glyph InLocale(const Screen& screen, const Cell& cell) const;

  Local local_;
  // By text number and part, for the screen's text generation.
  mutable std::unordered_map<std::uint32_t, Glyph> local_glyphs_;
  mutable std::uint32_t generation_ = 0;
};

}  // namespace platform
