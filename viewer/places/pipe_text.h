// Text as programs write it for a terminal (a pipe's), turned into the
// viewer's encoded lines: SGR colours and emphasis become the cells'
// colours and emphasis, backspace overstrike ("a\ba", "_\ba") bold and
// underline, a carriage return starts the line over, Tab goes to the next
// multiple of 8. Every other escape sequence (cursor moves, OSC, DCS and
// the like) is dropped; other control bytes show as ^X, UTF-8 characters
// as their code page 437 byte, or a mark where there is none. With raw,
// an escape shows as ^[ and what follows as text.
//
// A line that needs no colour is an ordinary line with emphasis codes; one
// with colours, or with a character an ordinary line would take as a code
// ("~", a kind marker), is a cell line. A line wider than 255 cells goes on
// in the next line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "image/image.h"

namespace places {

// What a line was, for finding headings in it.
struct TextLineFacts {
  std::string_view plain;  // its characters, one for each cell
  bool all_bold = false;  // every non-blank cell bold, and there is one
  bool any_emphasis = false;
};

class TerminalText {
 public:
  using LineSink = std::function<void(std::string_view encoded, const TextLineFacts& facts)>;
  // normal_attr and highlight_attr: the colours of a cell line's default
  // text and of its underlined text.
  TerminalText(LineSink sink, bool raw, std::uint8_t normal_attr = 0x07, std::uint8_t highlight_attr = 0x0E)
      : sink_(std::move(sink)), raw_(raw), normal_attr_(normal_attr), highlight_attr_(highlight_attr) {}

  void Feed(std::string_view bytes);
  // The end of the text: a last line without its line feed is given too.
  void Finish();

  static constexpr std::uint8_t kDefaultColour = 0xFF;
  static constexpr std::uint8_t kReverse = 0x80;  // a style bit beside text_style's

 private:
  struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = kDefaultColour, bg = kDefaultColour;
    std::uint8_t style = 0;
  };
  enum class Mode : std::uint8_t { kText, kEsc, kCsi, kString, kStringEsc };

  // Lines of plain printable ASCII go straight to the sink; the bytes used.
  std::size_t FeedPlainLines(std::string_view bytes);
  void Byte(std::uint8_t b);
  void TextByte(std::uint8_t b);
  void Control(std::uint8_t b);
  void Character(std::uint8_t cp437);
  void Codepoint(char32_t cp);
  void EscapeByte(std::uint8_t b);
  void ApplySgr();
  void EndLine();
  std::string_view Encode(TextLineFacts& facts);

  LineSink sink_;
  const bool raw_;
  const std::uint8_t normal_attr_, highlight_attr_;
  std::array<Cell, image::kMaxLineText> cells_{};
  std::size_t width_ = 0;  // cells in use
  std::size_t cursor_ = 0;  // where the next character goes
  bool overstrike_ = false;  // a backspace came before the next character
  bool after_cr_ = false;
  Cell pen_;
  Mode mode_ = Mode::kText;
  std::string params_;  // of the CSI being read (kept short)
  bool csi_private_ = false;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  char32_t utf8_least_ = 0;
  std::string encoded_, plain_;
};

}  // namespace places
