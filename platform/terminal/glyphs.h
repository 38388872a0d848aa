// How each code page 437 byte is sent to the terminal: as UTF-8, or in a
// locale that is not UTF-8 through the terminal's line-drawing set, the
// locale's own characters and ASCII stand-ins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Every glyph as UTF-8 (00h and FFh are blanks), as constant data.
extern const GlyphTable kUtf8Glyphs;
// For a locale that is not UTF-8: ASCII as itself, box and block graphics
// through the terminal's line-drawing set (terminfo acsc) when it has them,
// other glyphs as the locale's own character when `local` gives one, and
// "+", "-", "|", "#" or "?" otherwise.
GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local);

}  // namespace platform
