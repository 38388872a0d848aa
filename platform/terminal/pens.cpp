#include "platform/terminal/pens.h"

#include "platform/monochrome.h"

namespace platform {
namespace {

// PC colour order (blue 1, green 2, red 4) to ANSI order (red 1, green 2, blue 4).
constexpr int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

std::string Number(int n) { return std::to_string(n); }

std::size_t Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

}  // namespace

bool Pens::Invisible(std::uint8_t attr, DisplayMode mode) {
  // A monochrome adapter shows black on black as nothing at all.
  return mode.monochrome && !MonochromeLookOf(attr).visible;
}

std::string Pens::Sgr(std::uint8_t attr, DisplayMode mode) {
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

bool Pens::SetUp(DisplayMode mode, const TerminalCaps& caps) {
  if (ready_ && mode == mode_) return false;
  mode_ = mode;
  ready_ = true;
  for (int ch = 0; ch < 256; ++ch)
    glyph_key_[static_cast<std::size_t>(ch)] = (*caps.glyphs)[static_cast<std::size_t>(ch)].Blank() ? ' ' : ch;
  for (std::string& sgr : sgr_) sgr.clear();  // made as they are needed
  for (std::uint8_t style = 0; style < shown_style_.size(); ++style)
    shown_style_[style] = caps.italic || !(style & text_style::kItalic)
                              ? style
                              : static_cast<std::uint8_t>((style & ~text_style::kItalic) | text_style::kUnderline);
  pen_class_[kDefaultPen] = kDefaultPen;
  // The first pen of each SGR, by what the SGR is made of: its colour
  // numbers and blink in colour, its look and blink in monochrome, 0 for
  // the plain SGR of the terminal's default pen.
  std::array<int, 1024> first_with;
  first_with.fill(kUnknown);
  first_with[0] = kDefaultPen;
  auto sgr_key = [&mode](std::uint8_t attr, const Parts& parts) -> std::size_t {
    const bool blink = (attr & 0x80) && mode.bit7 == Bit7::Blink;
    // 30-37 and 90-97 (40-47 and 100-107) as 0-15.
    auto colour = [](int number, int base) { return number >= base + 60 ? number - base - 52 : number - base; };
    if (!mode.monochrome)
      return static_cast<std::size_t>(512 | colour(parts.fg, 30) | colour(parts.bg, 40) << 4 | blink << 8);
    const MonochromeLook look = MonochromeLookOf(attr);
    if (!look.visible) return 0;
    return static_cast<std::size_t>(look.bright | look.underline << 1 | look.reverse << 2 | blink << 3);
  };
  for (int pen = 0; pen < 256; ++pen) {
    auto attr = static_cast<std::uint8_t>(pen);
    if (!mode.monochrome) {
      int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      bool bit7 = attr & 0x80;
      parts_[attr] = Parts{(fg & 8 ? 90 : 30) + AnsiColour(fg & 7),
                           (bit7 && mode.bit7 == Bit7::BrightBackground ? 100 : 40) + AnsiColour(bg),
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
    else erase_pen_[attr] = caps.background_erase && !mode.monochrome && !shows_blink ? pen : kNoErase;
  }
  SetUpLooks();
  return true;
}

// A blank shows its background alone: in colour, blanks of pens with one
// background and no blinking look the same whatever their foreground; the
// first such pen stands for them all. Other blanks are told apart by pen.
void Pens::SetUpLooks() {
  std::array<int, 128> first_with_background;
  first_with_background.fill(kUnknown);
  for (int pen = 0; pen <= kDefaultPen; ++pen) {
    const auto at = static_cast<std::size_t>(pen);
    int look = kNoErase;
    if (pen_class_[at] == kDefaultPen) look = kDefaultPen;
    else if (!mode_.monochrome && !parts_[at].blink) {
      int& first = first_with_background[static_cast<std::size_t>(parts_[at].bg)];
      if (first == kUnknown) first = pen;
      look = first;
    }
    look_[at] = look;
    blank_key_[at] = CellKey::Blank(pen_class_[at], look);
  }
}

int Pens::ErasingPen(int pen, int sent, int next) const {
  if (pen < 0) return pen;
  const int look = look_[static_cast<std::size_t>(pen)];
  if (look < 0) return pen;
  if (LookOf(sent) == look) return sent;
  if (LookOf(next) == look) return next;
  return pen;
}

const std::string& Pens::SgrOf(int pen) const {
  std::string& sgr = sgr_[static_cast<std::size_t>(pen)];
  if (sgr.empty()) sgr = pen == kDefaultPen ? std::string("\x1b[0m") : Sgr(static_cast<std::uint8_t>(pen), mode_);
  return sgr;
}

// Only the colour that changes when neither blinks differently, else the
// complete SGR.
CellKey Pens::StyledKeyOf(const Cell& cell) const {
  if (cell.IsText()) return CellKey::Text(cell.TextNumber(), cell.Part(), pen_class_[cell.attr], StyleOf(cell));
  const int glyph = glyph_key_[cell.ch];
  const int style = ShownStyle(cell);
  if (glyph == ' ' && style == 0) return blank_key_[cell.attr];
  return CellKey::Glyph(glyph, pen_class_[cell.attr], style);
}

std::uint8_t Pens::ShownStyle(const Cell& cell) const {
  if (invisible_[cell.attr]) return 0;
  const std::uint8_t style = shown_style_[cell.style & text_style::kAll];
  return glyph_key_[cell.ch] == ' ' && !cell.IsText() ? style & text_style::kUnderline : style;
}

void Pens::AppendStyle(int pen, std::uint8_t from, std::uint8_t to, std::string& out) const {
  if (from & ~to) {
    out += SgrOf(pen);
    from = 0;
  }
  const unsigned on = to & ~from;
  if (on == 0) return;
  // "\x1b[", the numbers 1, 3 and 4 of the bits to turn on, "m".
  char sgr[12] = {'\x1b', '['};
  std::size_t size = 2;
  for (unsigned bit = 0; bit < 3; ++bit) {
    if (!(on & (1u << bit))) continue;
    if (size > 2) sgr[size++] = ';';
    sgr[size++] = "134"[bit];
  }
  sgr[size++] = 'm';
  out.append(sgr, size);
}

PenChange Pens::Change(int from, int to) const {
  using Kind = PenChange::Kind;
  if (from == kUnknown || mode_.monochrome || to == kDefaultPen) return {Kind::kFull, to};
  const Parts& want = parts_[static_cast<std::size_t>(to)];
  if (from == kDefaultPen) return {want.blink ? Kind::kFull : Kind::kColours, to};
  const Parts& have = parts_[static_cast<std::size_t>(from)];
  if (have.blink != want.blink) return {Kind::kFull, to};
  if (have.bg == want.bg) return {Kind::kForeground, to};
  if (have.fg == want.fg) return {Kind::kBackground, to};
  return {Kind::kColours, to};
}

std::size_t Pens::Size(const PenChange& change) const {
  const Parts& want = parts_[static_cast<std::size_t>(change.to)];
  // "\x1b[", the numbers with a ";" between them, "m".
  switch (change.kind) {
    case PenChange::Kind::kFull: break;
    case PenChange::Kind::kForeground: return 3 + Digits(want.fg);
    case PenChange::Kind::kBackground: return 3 + Digits(want.bg);
    case PenChange::Kind::kColours: return 4 + Digits(want.fg) + Digits(want.bg);
  }
  return SgrOf(change.to).size();
}

void Pens::Append(const PenChange& change, std::string& out) const {
  const Parts& want = parts_[static_cast<std::size_t>(change.to)];
  // The colour numbers are 30-37, 40-47, 90-97 and 100-107.
  auto number = [&out](int n) {
    if (n >= 100) out.push_back('1');
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
  };
  switch (change.kind) {
    case PenChange::Kind::kFull: out += SgrOf(change.to); return;
    case PenChange::Kind::kForeground:
      out += "\x1b[";
      number(want.fg);
      break;
    case PenChange::Kind::kBackground:
      out += "\x1b[";
      number(want.bg);
      break;
    case PenChange::Kind::kColours:
      out += "\x1b[";
      number(want.fg);
      out.push_back(';');
      number(want.bg);
      break;
  }
  out.push_back('m');
}

}  // namespace platform
