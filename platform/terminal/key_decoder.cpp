#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// A sequence longer than this is garbage, not a key.
constexpr std::size_t kMaxSequence = 64;

// The cursor and editing block, in one order for all the tables below.
enum Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };
constexpr std::array<std::uint8_t, 10> kNavPlain = {scan::kUp,  scan::kDown, scan::kLeft, scan::kRight, scan::kHome,
                                                    scan::kEnd, scan::kPgUp, scan::kPgDn, scan::kIns,   scan::kDel};
constexpr std::array<std::uint8_t, 10> kNavCtrl = {scan::kCtrlUp,   scan::kCtrlDown, scan::kCtrlLeft, scan::kCtrlRight,
                                                   scan::kCtrlHome, scan::kCtrlEnd,  scan::kCtrlPgUp, scan::kCtrlPgDn,
                                                   scan::kCtrlIns,  scan::kCtrlDel};
constexpr std::array<std::uint8_t, 10> kNavAlt = {scan::kAltUp,   scan::kAltDown, scan::kAltLeft, scan::kAltRight,
                                                  scan::kAltHome, scan::kAltEnd,  scan::kAltPgUp, scan::kAltPgDn,
                                                  scan::kAltIns,  scan::kAltDel};

KeyEvent NavKey(Nav nav, int modifiers) {
  if (modifiers & decoding::kAlt) return KeyEvent::Ext(kNavAlt[nav]);
  if (modifiers & decoding::kCtrl) return KeyEvent::Ext(kNavCtrl[nav]);
  return KeyEvent::Ext(kNavPlain[nav]);
}

// The arrows, Home and End by the final letter that CSI and SS3 forms share.
KeyEvent LetterNavKey(char final_byte, int modifiers) {
  switch (final_byte) {
    case 'A': return NavKey(kUp, modifiers);
    case 'B': return NavKey(kDown, modifiers);
    case 'C': return NavKey(kRight, modifiers);
    case 'D': return NavKey(kLeft, modifiers);
    case 'H': return NavKey(kHome, modifiers);
    default: return NavKey(kEnd, modifiers);
  }
}

// Function key n (1..12) with modifiers.
KeyEvent FunctionKey(int n, int modifiers) {
  std::uint8_t set = modifiers & decoding::kAlt     ? scan::kAltF1
                     : modifiers & decoding::kCtrl  ? scan::kCtrlF1
                     : modifiers & decoding::kShift ? scan::kShiftF1
                                                    : scan::kF1;
  return KeyEvent::Ext(scan::FunctionKey(set, n));
}

// Modifier parameter as sent (1 + bits); absent means none.
int ModifierBits(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

struct CsiParams {
  std::vector<int> values;  // -1 where a field is empty
  int At(std::size_t i, int fallback) const { return i < values.size() && values[i] >= 0 ? values[i] : fallback; }
};

// Fields split at ';'; of a field with ':' sub-fields only the first counts.
CsiParams SplitParams(std::string_view text) {
  CsiParams p;
  int value = -1;
  bool in_sub = false;
  for (char c : text) {
    if (c == ';') {
      p.values.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1000000) value = 1000000;
    }
  }
  p.values.push_back(value);
  return p;
}

// `extra` holds the modifiers that rxvt puts into the final byte.
std::optional<KeyEvent> TildeKey(const CsiParams& p, int extra) {
  int mods = ModifierBits(p.At(1, 1)) | extra;
  switch (p.At(0, 0)) {
    case 1:
    case 7: return NavKey(kHome, mods);
    case 2: return NavKey(kIns, mods);
    case 3: return NavKey(kDel, mods);
    case 4:
    case 8: return NavKey(kEnd, mods);
    case 5: return NavKey(kPgUp, mods);
    case 6: return NavKey(kPgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(p.At(0, 0) - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(p.At(0, 0) - 11, mods);
    case 23:
    case 24: return FunctionKey(p.At(0, 0) - 12, mods);
    // F13..F20 of a VT220 keyboard, which rxvt and others send for Shift-F3
    // .. Shift-F10 (their Shift-F1 and Shift-F2 are F11 and F12).
    case 25:
    case 26: return FunctionKey(p.At(0, 0) - 22, mods | decoding::kShift);
    case 28:
    case 29: return FunctionKey(p.At(0, 0) - 23, mods | decoding::kShift);
    case 31:
    case 32:
    case 33:
    case 34: return FunctionKey(p.At(0, 0) - 24, mods | decoding::kShift);
    case 27: return decoding::FromCodepoint(static_cast<std::uint32_t>(p.At(2, 0)), ModifierBits(p.At(1, 1)));
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> CsiKey(std::string_view params, std::string_view intermediates, char final_byte) {
  // Private markers begin replies (device attributes, mode reports) and
  // mouse reports, never keys.
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
    return std::nullopt;
  if (!intermediates.empty()) return std::nullopt;
  CsiParams p = SplitParams(params);
  int mods = ModifierBits(p.At(1, 1));
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': return LetterNavKey(final_byte, mods);
    case 'Z': return KeyEvent::Ext(scan::kShiftTab);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // A cursor position report also ends in R; it never has row 1 with a
      // plausible modifier column only by accident of a key.
      if (p.At(0, 1) != 1 || p.values.size() > 2) return std::nullopt;
      return FunctionKey(final_byte - 'P' + 1, mods);
    case '~': return TildeKey(p, 0);
    // rxvt's modified keys: ESC [5^ is Ctrl-PgUp, ESC [2$ Shift-Ins.
    case '^': return TildeKey(p, decoding::kCtrl);
    case '@': return TildeKey(p, decoding::kCtrl | decoding::kShift);
    case '$': return TildeKey(p, decoding::kShift);
    // rxvt's Shift with an arrow.
    case 'a': return NavKey(kUp, decoding::kShift);
    case 'b': return NavKey(kDown, decoding::kShift);
    case 'c': return NavKey(kRight, decoding::kShift);
    case 'd': return NavKey(kLeft, decoding::kShift);
    case 'u': return decoding::FromCodepoint(static_cast<std::uint32_t>(p.At(0, 0)), mods);
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> Ss3Key(char final_byte, int mods) {
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': return LetterNavKey(final_byte, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return FunctionKey(final_byte - 'P' + 1, mods);
    // rxvt's Ctrl with an arrow.
    case 'a': return NavKey(kUp, decoding::kCtrl);
    case 'b': return NavKey(kDown, decoding::kCtrl);
    case 'c': return NavKey(kRight, decoding::kCtrl);
    case 'd': return NavKey(kLeft, decoding::kCtrl);
    case 'M': return KeyEvent::Char(key::kEnter);
    case 'I': return KeyEvent::Char(key::kTab);
    case ' ': return KeyEvent::Char(' ');
    case 'X': return KeyEvent::Char('=');
    case 'j': return KeyEvent::Char('*');
    case 'k': return KeyEvent::Char('+');
    case 'l': return KeyEvent::Char(',');
    case 'm': return KeyEvent::Char('-');
    case 'n': return KeyEvent::Char('.');
    case 'o': return KeyEvent::Char('/');
    default:
      if (final_byte >= 'p' && final_byte <= 'y')
        return KeyEvent::Char(static_cast<std::uint8_t>('0' + final_byte - 'p'));
      return std::nullopt;
  }
}

// The code page 437 code of a typed non-ASCII character. The glyphs of the
// control codes (an arrow for 1Bh, a note for 0Dh) are dropped: typing or
// pasting them must not act as Esc, Enter, Tab or Backspace.
std::optional<std::uint8_t> TypedCharacter(char32_t cp) {
  std::optional<std::uint8_t> ch = UnicodeToCp437(cp);
  if (ch && *ch < 0x80) return std::nullopt;
  return ch;
}

// Ctrl with a printable ASCII character, as the PC reports it.
std::optional<KeyEvent> CtrlChar(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return KeyEvent::Char(static_cast<std::uint8_t>(ch - 'a' + 1));
  if (ch >= '@' && ch <= '_') return KeyEvent::Char(static_cast<std::uint8_t>(ch - '@'));
  if (ch == ' ') return KeyEvent::Char(' ');
  return std::nullopt;
}

}  // namespace

namespace decoding {

std::optional<KeyEvent> FromCodepoint(std::uint32_t code, int modifiers) {
  bool ctrl = modifiers & kCtrl, alt = modifiers & kAlt, shift = modifiers & kShift;
  switch (code) {
    case '\r':
      if (alt) return KeyEvent::Ext(scan::kAltEnter);
      return ctrl ? KeyEvent::CtrlEnter() : KeyEvent::Char(key::kEnter);
    case '\x1b': return ctrl ? KeyEvent::CtrlEsc() : KeyEvent::Char(key::kEsc);
    case '\t':
      if (shift) return KeyEvent::Ext(scan::kShiftTab);
      if (ctrl) return KeyEvent::Ext(scan::kCtrlTab);
      if (alt) return KeyEvent::Ext(scan::kAltTab);
      return KeyEvent::Char(key::kTab);
    case '\b':
    case '\x7f':
      if (alt) return KeyEvent::Ext(scan::kAltBackspace);
      return KeyEvent::Char(ctrl ? key::kCtrlBackspace : key::kBackspace);
    default: break;
  }
  // The keypad of the CSI u protocol, reported from a private range.
  if (code >= 57399 && code <= 57408) return KeyEvent::Char(static_cast<std::uint8_t>('0' + code - 57399));
  static constexpr std::string_view k_keypad = "./*-+\r=";
  if (code >= 57409 && code <= 57415)
    return FromCodepoint(static_cast<std::uint8_t>(k_keypad[code - 57409]), modifiers);
  if (code >= 0x20 && code < 0x7F) {
    auto ch = static_cast<std::uint8_t>(code);
    if (alt) {
      if (std::uint8_t alt_key = scan::AltKey(ch)) return KeyEvent::Ext(alt_key);
      return std::nullopt;
    }
    if (ctrl) return CtrlChar(ch);
    if (shift && ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
    return KeyEvent::Char(ch);
  }
  if (code < 0x20) return KeyEvent::Char(static_cast<std::uint8_t>(code));
  if (code >= 0x80 && !alt && !ctrl) {
    if (std::optional<std::uint8_t> ch = TypedCharacter(code)) return KeyEvent::CharTyped(*ch, code);
  }
  return std::nullopt;
}

}  // namespace decoding

void KeyDecoder::AddSequence(std::string_view bytes, KeyEvent key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  for (Extra& e : extras_) {
    if (e.bytes == bytes) {
      e.key = key;
      return;
    }
  }
  extras_.push_back(Extra{std::string(bytes), key});
}

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t now_ms) {
  if (bytes.empty()) return;
  Drain(now_ms);
  buffer_.append(bytes);
  last_byte_ms_ = now_ms;
  Drain(now_ms);
}

std::optional<KeyEvent> KeyDecoder::Next(std::uint64_t now_ms) {
  Drain(now_ms);
  if (ready_.empty()) return std::nullopt;
  KeyEvent key = ready_.front();
  ready_.pop_front();
  return key;
}

bool KeyDecoder::Ready(std::uint64_t now_ms) {
  Drain(now_ms);
  return !ready_.empty();
}

std::optional<std::uint64_t> KeyDecoder::Deadline() const {
  if (buffer_.empty()) return std::nullopt;
  return last_byte_ms_ + esc_timeout_ms_;
}

void KeyDecoder::Drain(std::uint64_t now_ms) {
  while (!buffer_.empty()) {
    Result r = ParseFront();
    if (r.parse == Parse::Incomplete) {
      if (now_ms < last_byte_ms_ + esc_timeout_ms_) return;
      // Nothing more came: a lone Esc is the Esc key, Esc and a letter
      // that could have begun a sequence (ESC O) is Alt with that letter,
      // anything else cut off is dropped.
      if (buffer_.size() == 1 && buffer_[0] == kEsc) ready_.push_back(KeyEvent::Char(key::kEsc));
      if (buffer_.size() == 2 && buffer_[0] == kEsc) {
        if (std::uint8_t alt_key = scan::AltKey(static_cast<std::uint8_t>(buffer_[1])))
          ready_.push_back(KeyEvent::Ext(alt_key));
      }
      buffer_.clear();
      return;
    }
    if (r.parse == Parse::Key)
      for (int k = 0; k < r.repeat; ++k) ready_.push_back(r.key);
    buffer_.erase(0, r.length);
  }
}

KeyDecoder::Result KeyDecoder::ParseFront() const {
  bool prefix_of_extra = false;
  Result extra = ParseExtra(prefix_of_extra);
  if (extra.parse == Parse::Key) return extra;
  if (prefix_of_extra) return Result{};
  auto byte = static_cast<std::uint8_t>(buffer_[0]);
  if (byte == static_cast<std::uint8_t>(kEsc)) return ParseEscape();
  switch (byte) {
    case '\x7f':
    case '\b': return Result{Parse::Key, 1, KeyEvent::Char(key::kBackspace)};
    case '\r': return Result{Parse::Key, 1, KeyEvent::Char(key::kEnter)};
    // Several terminals send a line feed for Ctrl+Enter.
    case '\n': return Result{Parse::Key, 1, KeyEvent::CtrlEnter()};
    case '\0': return Result{Parse::Dropped, 1, {}};
    default: break;
  }
  if (byte < 0x80) return Result{Parse::Key, 1, KeyEvent::Char(byte)};
  if (!utf8_) {
    // A single-byte locale: taken as Latin-1.
    if (std::optional<std::uint8_t> ch = TypedCharacter(byte))
      return Result{Parse::Key, 1, KeyEvent::CharTyped(*ch, byte)};
    return Result{Parse::Dropped, 1, {}};
  }
  return ParseUtf8();
}

KeyDecoder::Result KeyDecoder::ParseExtra(bool& prefix_of_extra) const {
  Result best{Parse::Incomplete, 0, {}};
  for (const Extra& e : extras_) {
    if (buffer_.size() >= e.bytes.size()) {
      if (buffer_.compare(0, e.bytes.size(), e.bytes) == 0 && e.bytes.size() > best.length)
        best = Result{Parse::Key, e.bytes.size(), e.key};
    } else if (e.bytes.compare(0, buffer_.size(), buffer_) == 0) {
      prefix_of_extra = true;
    }
  }
  return best;
}

KeyDecoder::Result KeyDecoder::ParseEscape() const {
  if (buffer_.size() < 2) return Result{};
  auto next = static_cast<std::uint8_t>(buffer_[1]);
  if (next == '[') return ParseCsi();
  if (next == 'O') return ParseSs3();
  if (next == static_cast<std::uint8_t>(kEsc)) return Result{Parse::Key, 1, KeyEvent::Char(key::kEsc)};
  if (std::uint8_t alt_key = scan::AltKey(next)) return Result{Parse::Key, 2, KeyEvent::Ext(alt_key)};
  if (next == '\x7f' || next == '\b') return Result{Parse::Key, 2, KeyEvent::Ext(scan::kAltBackspace)};
  // The Linux console's Shift-Tab.
  if (next == '\t') return Result{Parse::Key, 2, KeyEvent::Ext(scan::kShiftTab)};
  if (next >= 0x80) return Result{Parse::Dropped, 1, {}};
  return Result{Parse::Dropped, 2, {}};
}

KeyDecoder::Result KeyDecoder::ParseCsi() const {
  // The Linux console's F1..F5: ESC [ [ A .. E.
  if (buffer_.size() >= 3 && buffer_[2] == '[') {
    if (buffer_.size() < 4) return Result{};
    char f = buffer_[3];
    if (f >= 'A' && f <= 'E') return Result{Parse::Key, 4, FunctionKey(f - 'A' + 1, 0)};
    return Result{Parse::Dropped, 4, {}};
  }
  std::size_t i = 2;
  std::size_t params_end = i;
  while (i < buffer_.size()) {
    auto c = static_cast<std::uint8_t>(buffer_[i]);
    if (c >= 0x30 && c <= 0x3F && params_end == i) {
      params_end = ++i;
    } else if (c == '$' && params_end == i && i > 2 && buffer_[2] >= '0' && buffer_[2] <= '9') {
      // rxvt ends its Shift keys with '$' (ESC [2$); terminals use '$' as
      // an intermediate only in replies, which begin with a private marker.
      std::optional<KeyEvent> key = CsiKey(std::string_view(buffer_).substr(2, i - 2), "", '$');
      if (key) return Result{Parse::Key, i + 1, *key};
      return Result{Parse::Dropped, i + 1, {}};
    } else if (c >= 0x20 && c <= 0x2F) {
      ++i;
    } else if (c >= 0x40 && c <= 0x7E) {
      std::string_view all(buffer_);
      if (report_mouse_ && params_end > 2 && buffer_[2] == '<' && (c == 'M' || c == 'm'))
        return ParseMouse(all.substr(3, params_end - 3), static_cast<char>(c), i + 1);
      std::optional<KeyEvent> key =
          CsiKey(all.substr(2, params_end - 2), all.substr(params_end, i - params_end), static_cast<char>(c));
      if (key) return Result{Parse::Key, i + 1, *key};
      return Result{Parse::Dropped, i + 1, {}};
    } else {
      // Broken off by a byte that cannot be part of it.
      return Result{Parse::Dropped, i, {}};
    }
    if (i > kMaxSequence) return Result{Parse::Dropped, i, {}};
  }
  return Result{};
}

// CSI < button ; column ; row M (press) or m (release).
KeyDecoder::Result KeyDecoder::ParseMouse(std::string_view params, char final, std::size_t length) const {
  constexpr int k_wheel = 64, k_motion = 32, k_buttons = 3, k_wheel_lines = 3;
  int values[3] = {0, 0, 0};
  int count = 0;
  for (char ch : params) {
    if (ch == ';') {
      if (++count >= 3) return Result{Parse::Dropped, length, {}};
    } else if (ch >= '0' && ch <= '9') {
      values[count] = std::min(values[count] * 10 + (ch - '0'), 100000);
    } else {
      return Result{Parse::Dropped, length, {}};
    }
  }
  if (count != 2) return Result{Parse::Dropped, length, {}};
  const int button = values[0];
  if (final == 'M' && (button & k_wheel) && !(button & k_motion)) {
    Result r{Parse::Key, length, KeyEvent::Ext((button & 1) ? scan::kDown : scan::kUp)};
    r.repeat = k_wheel_lines;
    return r;
  }
  if (final == 'M' && (button & (k_wheel | k_motion | k_buttons)) == 0 && values[1] > 0 && values[2] > 0)
    return Result{Parse::Key, length, KeyEvent::Click(values[1], values[2])};
  return Result{Parse::Dropped, length, {}};
}

KeyDecoder::Result KeyDecoder::ParseSs3() const {
  std::size_t i = 2;
  int mods = 0;
  // Old xterms put a modifier digit between SS3 and the key.
  while (i < buffer_.size() && buffer_[i] >= '0' && buffer_[i] <= '9') {
    mods = ModifierBits(buffer_[i] - '0');
    ++i;
  }
  if (i >= buffer_.size()) return Result{};
  std::optional<KeyEvent> key = Ss3Key(buffer_[i], mods);
  if (key) return Result{Parse::Key, i + 1, *key};
  return Result{Parse::Dropped, i + 1, {}};
}

KeyDecoder::Result KeyDecoder::ParseUtf8() const {
  auto lead = static_cast<std::uint8_t>(buffer_[0]);
  std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || lead >= 0xF8) return Result{Parse::Dropped, 1, {}};
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= buffer_.size()) return Result{};
    auto c = static_cast<std::uint8_t>(buffer_[k]);
    if ((c & 0xC0) != 0x80) return Result{Parse::Dropped, k, {}};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no character.
  constexpr char32_t k_least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < k_least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return Result{Parse::Dropped, length, {}};
  if (std::optional<std::uint8_t> ch = TypedCharacter(cp))
    return Result{Parse::Key, length, KeyEvent::CharTyped(*ch, cp)};
  if (report_typed_) return Result{Parse::Key, length, KeyEvent::Typed(cp)};
  return Result{Parse::Dropped, length, {}};
}

}  // namespace platform
