#include "viewer/places/pipe_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "image/line_decoder.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace places {

namespace {

namespace ts = platform::text_style;

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kNoGlyph = 0xA8;  // "¿": a character code page 437 has not
constexpr std::size_t kMaxParams = 64;

// The colour (0..15, the PC's order) of an ANSI colour number 0..7.
constexpr std::array<std::uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Bytes an ordinary line would not show as themselves.
bool CodeInOrdinaryLine(std::uint8_t b) {
  return b == image::kPlainCellMarker || b == kEsc || b == image::kTab || b == 0x0A || b == image::kLineEnd ||
         b == image::kFormFeed || b == image::kSoftPageBreak || image::IsEmphasisCode(b);
}

void PutValue(std::string& out, std::uint8_t v) {
  if (const std::uint8_t d = image::CellEscapeDigit(v)) {
    out += '\0';
    out += '\0';
    out += static_cast<char>(d);
  } else {
    out += static_cast<char>(v);
  }
}

// Typographic characters that manual pages and help texts use, as the
// nearest code page 437 character.
std::optional<std::uint8_t> NearestCp437(char32_t cp) {
  switch (cp) {
    case 0x00A0: return ' ';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: return '-';
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032: return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033: return '"';
    case 0x2026: return '.';
    case 0x27E8: return '<';
    case 0x27E9: return '>';
    default: return platform::UnicodeToCp437(cp);
  }
}

// The nearest of the PC's 16 colours to an RGB colour: a primary that is
// lit above half, bright when the brightest is near full.
std::uint8_t NearestOf16(int r, int g, int b) {
  const int top = std::max({r, g, b});
  const auto c = static_cast<std::uint8_t>((r * 2 > top ? 4 : 0) | (g * 2 > top ? 2 : 0) | (b * 2 > top ? 1 : 0));
  if (top < 48) return 0;
  return top > 200 ? static_cast<std::uint8_t>(c | 8) : c;
}

// An xterm 256-colour number: the 16 colours, the 6x6x6 cube, the greys.
std::uint8_t Colour256(int n) {
  if (n < 16) return static_cast<std::uint8_t>(kAnsiToPc[static_cast<std::size_t>(n & 7)] | (n & 8));
  if (n < 232) return NearestOf16((n - 16) / 36 * 51, (n - 16) / 6 % 6 * 51, (n - 16) % 6 * 51);
  const int grey = 8 + 10 * (n - 232);
  return NearestOf16(grey, grey, grey);
}

}  // namespace

std::size_t TerminalText::FeedPlainLines(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    const char* start = bytes.data() + used;
    const void* lf = std::memchr(start, '\n', bytes.size() - used);
    if (lf == nullptr) break;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    if (length > image::kMaxLineText) break;
    bool plain = true;
    for (std::size_t i = 0; i < length; ++i) {
      const auto b = static_cast<std::uint8_t>(start[i]);
      plain &= b >= 0x20 && b < 0x7E;
    }
    const std::string_view line(start, length);
    if (!plain || line.starts_with("-C-") || line.starts_with("[X")) break;
    TextLineFacts facts{line};
    sink_(line, facts);
    used += length + 1;
  }
  return used;
}

void TerminalText::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (mode_ == Mode::kText && width_ == 0 && cursor_ == 0 && utf8_left_ == 0 && !after_cr_ && pen_.style == 0 &&
        pen_.fg == kDefaultColour && pen_.bg == kDefaultColour) {
      i += FeedPlainLines(bytes.substr(i));
      if (i == bytes.size()) break;
    }
    // One line the slow way, then the fast way again.
    for (; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      Byte(b);
      if (b == '\n' && mode_ == Mode::kText) {
        ++i;
        break;
      }
    }
  }
}

void TerminalText::Finish() {
  if (utf8_left_ > 0) {
    utf8_left_ = 0;
    Character(kNoGlyph);
  }
  mode_ = Mode::kText;
  after_cr_ = false;
  if (width_ > 0) EndLine();
}

void TerminalText::Byte(std::uint8_t b) {
  switch (mode_) {
    case Mode::kText: TextByte(b); return;
    case Mode::kEsc:
    case Mode::kCsi: EscapeByte(b); return;
    case Mode::kString:
      // A string (OSC, DCS, APC, PM, SOS) ends at BEL or ESC \; a line feed
      // ends it too, so that a string never ended eats no more than a line.
      if (b == 0x07) mode_ = Mode::kText;
      else if (b == kEsc) mode_ = Mode::kStringEsc;
      else if (b == '\n') {
        mode_ = Mode::kText;
        TextByte(b);
      }
      return;
    case Mode::kStringEsc: mode_ = b == kEsc ? Mode::kStringEsc : b == '\\' ? Mode::kText : Mode::kString; return;
  }
}

void TerminalText::TextByte(std::uint8_t b) {
  if (after_cr_) {
    after_cr_ = false;
    if (b != '\n') {
      cursor_ = 0;
      overstrike_ = false;
    }
  }
  if (utf8_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8_left_ == 0) Codepoint(utf8_ < utf8_least_ ? 0xFFFD : utf8_);
      return;
    }
    utf8_left_ = 0;
    Character(kNoGlyph);
  }
  if (b < 0x20 || b == 0x7F) return Control(b);
  if (b < 0x80) return Character(b);
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_ = b & 0x1F, utf8_left_ = 1, utf8_least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_ = b & 0x0F, utf8_left_ = 2, utf8_least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_ = b & 0x07, utf8_left_ = 3, utf8_least_ = 0x10000;
  } else {
    Character(kNoGlyph);
  }
}

void TerminalText::Control(std::uint8_t b) {
  switch (b) {
    case '\n': EndLine(); return;
    case '\r': after_cr_ = true; return;
    case '\b':
      if (cursor_ > 0) {
        --cursor_;
        overstrike_ = true;
      }
      return;
    case '\t': {
      const std::size_t to = std::min<std::size_t>((cursor_ / 8 + 1) * 8, image::kMaxLineText);
      while (cursor_ < to) Character(' ');
      return;
    }
    case 0x07: return;  // the bell rings nowhere
    case kEsc:
      if (!raw_) {
        mode_ = Mode::kEsc;
        return;
      }
      break;
    default: break;
  }
  Character('^');
  Character(b == 0x7F ? '?' : static_cast<std::uint8_t>(b + 0x40));
}

void TerminalText::Codepoint(char32_t cp) {
  if (cp >= 0x80 && cp < 0xA0) {  // C1 controls
    Character(kNoGlyph);
    return;
  }
  if ((cp >= 0x300 && cp < 0x370) || cp == 0x200B || cp == 0x200D || cp == 0xFE0F) return;  // no cell of their own
  const std::optional<std::uint8_t> c = NearestCp437(cp);
  Character(c && *c != 0 ? *c : kNoGlyph);
}

void TerminalText::Character(std::uint8_t ch) {
  if (cursor_ >= cells_.size()) EndLine();  // the line goes on in the next one
  Cell& cell = cells_[cursor_];
  if (cursor_ < width_ && overstrike_) {
    // "a\ba" is bold, "_\ba" and "a\b_" underlined; anything else replaces.
    if (cell.ch == ch && ch != '_') cell.style |= ts::kBold;
    else if (cell.ch == '_') cell.ch = ch, cell.style |= ts::kUnderline;
    else if (ch == '_') cell.style |= ts::kUnderline;
    else cell = Cell{ch, pen_.fg, pen_.bg, pen_.style};
  } else {
    cell = Cell{ch, pen_.fg, pen_.bg, pen_.style};
  }
  overstrike_ = false;
  ++cursor_;
  width_ = std::max(width_, cursor_);
}

void TerminalText::EscapeByte(std::uint8_t b) {
  if (b == kEsc) {  // a new sequence begins
    mode_ = Mode::kEsc;
    return;
  }
  if (b < 0x20) {  // a control inside a sequence is done, and ends it
    mode_ = Mode::kText;
    TextByte(b);
    return;
  }
  if (mode_ == Mode::kEsc) {
    if (b == '[') {
      mode_ = Mode::kCsi;
      params_.clear();
      csi_private_ = false;
    } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
      mode_ = Mode::kString;
    } else if (b >= 0x30) {
      mode_ = Mode::kText;  // a two-byte sequence (with any intermediates before)
    }
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    if (b == 'm' && !csi_private_) ApplySgr();
    mode_ = Mode::kText;
  } else if (b >= 0x30 && b <= 0x3F) {
    if (b >= 0x3C) csi_private_ = true;
    if (params_.size() < kMaxParams) params_ += static_cast<char>(b);
  } else if (b < 0x30) {
    csi_private_ = true;  // intermediates: no SGR
  } else {
    mode_ = Mode::kText;
  }
}

void TerminalText::ApplySgr() {
  int numbers[kMaxParams];
  std::size_t count = 0;
  int value = 0;
  for (std::size_t at = 0; at <= params_.size(); ++at) {
    const char c = at < params_.size() ? params_[at] : ';';
    if (c == ';' || c == ':') {
      if (count < kMaxParams) numbers[count++] = value;
      value = 0;
    } else if (value < 100000) {
      value = value * 10 + (c - '0');
    }
  }
  // The emphasis each number turns on (below 10) or off (20 and on).
  static constexpr std::uint8_t kStyleOf[10] = {0, ts::kBold, 0, ts::kItalic, ts::kUnderline, 0, 0, kReverse, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    const int n = numbers[i];
    std::uint8_t& colour = (n >= 40 && n <= 49) || n >= 100 ? pen_.bg : pen_.fg;
    const int digit = n % 10;
    if (n == 0) {
      pen_ = Cell{};
    } else if (n < 10) {
      pen_.style |= kStyleOf[n];
    } else if (n >= 22 && n <= 27) {
      pen_.style &= static_cast<std::uint8_t>(~kStyleOf[digit == 2 ? 1 : digit]);
    } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
      colour = static_cast<std::uint8_t>(kAnsiToPc[static_cast<std::size_t>(digit)] | (n >= 90 && n <= 97 ? 8 : 0));
    } else if (n == 39 || n == 49) {
      colour = kDefaultColour;
    } else if ((n == 38 || n == 48) && i + 2 < count && numbers[i + 1] == 5) {
      colour = Colour256(std::clamp(numbers[i + 2], 0, 255));
      i += 2;
    } else if ((n == 38 || n == 48) && i + 4 < count && numbers[i + 1] == 2) {
      colour = NearestOf16(numbers[i + 2], numbers[i + 3], numbers[i + 4]);
      i += 4;
    }
  }
}

void TerminalText::EndLine() {
  TextLineFacts facts;
  const std::string_view encoded = Encode(facts);
  sink_(encoded, facts);
  width_ = 0;
  cursor_ = 0;
  overstrike_ = false;
}

std::string_view TerminalText::Encode(TextLineFacts& facts) {
  encoded_.clear();
  plain_.clear();
  bool coloured = false, coded = false, emphasis = false, bold = true, any_ink = false;
  for (std::size_t i = 0; i < width_; ++i) {
    const Cell& c = cells_[i];
    plain_ += static_cast<char>(c.ch);
    coloured |= c.fg != kDefaultColour || c.bg != kDefaultColour || (c.style & kReverse) != 0;
    coded |= CodeInOrdinaryLine(c.ch);
    emphasis |= c.style != 0;
    if (c.ch != ' ') {
      any_ink = true;
      bold &= (c.style & ts::kBold) != 0;
    }
  }
  coded |= plain_.starts_with("-C-") || plain_.starts_with("[X");
  facts.plain = plain_;
  facts.all_bold = any_ink && bold;
  facts.any_emphasis = emphasis;
  if (!coloured && !coded) {
    // An ordinary line: each change of emphasis as its codes.
    std::uint8_t style = 0;
    auto turn = [&](std::uint8_t to) {
      constexpr std::array<std::array<std::uint8_t, 3>, 3> kCodes = {{
          {ts::kBold, image::kBoldOn, image::kBoldOff},
          {ts::kItalic, image::kItalicOn, image::kItalicOff},
          {ts::kUnderline, image::kUnderlineOn, image::kUnderlineOff},
      }};
      for (const auto& [bit, on, off] : kCodes)
        if ((style & bit) != (to & bit)) encoded_ += static_cast<char>((to & bit) ? on : off);
      style = to;
    };
    for (std::size_t i = 0; i < width_; ++i) {
      turn(cells_[i].style);
      encoded_ += static_cast<char>(cells_[i].ch);
    }
    turn(0);
    return encoded_;
  }
  // A cell line: runs of one character in one colour.
  const bool colours = coloured || emphasis;
  encoded_ += static_cast<char>(colours ? image::kColourCellMarker : image::kPlainCellMarker);
  auto attr_of = [this](const Cell& c) {
    std::uint8_t fg = c.fg == kDefaultColour ? normal_attr_ & 0x0F : c.fg;
    std::uint8_t bg = c.bg == kDefaultColour ? normal_attr_ >> 4 : c.bg;
    if ((c.style & ts::kUnderline) && c.fg == kDefaultColour) fg = highlight_attr_ & 0x0F;
    if (c.style & ts::kBold) fg |= 8;
    if (c.style & kReverse) std::swap(fg, bg);
    const auto attr = static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 0x0F));
    return attr == 0 ? std::uint8_t{0x08} : attr;  // black on black would read as an escape
  };
  for (std::size_t i = 0; i < width_;) {
    const std::uint8_t attr = attr_of(cells_[i]);
    const std::uint8_t ch = cells_[i].ch == 0 ? ' ' : cells_[i].ch;
    std::size_t n = 1;
    while (i + n < width_ && cells_[i + n].ch == cells_[i].ch && attr_of(cells_[i + n]) == attr) ++n;
    if (colours) PutValue(encoded_, attr);
    PutValue(encoded_, ch);
    PutValue(encoded_, static_cast<std::uint8_t>(n));
    i += n;
  }
  return encoded_;
}

}  // namespace places
