#include "tools/docimage/source_escapes.h"

#include <optional>

#include "image/utf8_text.h"
#include "platform/cp437.h"

namespace docimage {

// Reading and writing both ask this, so a glyph refused in a text line is never written into one.
// The heart U+2665, for example, has code 03h, which begins underlining there.
bool IsMeaningCode(std::uint8_t b) {
  switch (b) {
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x09: case 0x0C: case 0x0D: case 0x10: case 0x11:
      return true;
    default:
      return false;
  }
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// pos must lie inside the text. It moves only on success, while cp may already be overwritten when
// the result is false.
bool ReadUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t extra = 0;
  if (lead < 0x80) extra = 0;
  else if ((lead & 0xE0) == 0xC0) extra = 1;
  else if ((lead & 0xF0) == 0xE0) extra = 2;
  else if ((lead & 0xF8) == 0xF0) extra = 3;
  else return false;
  if (pos + extra >= text.size()) return false;
  // The mask keeps the payload bits of the lead byte: 1Fh, 0Fh or 07h for one, two or three
  // further bytes. E2 80 99 gives 2, then 80h, then 2019h.
  cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (std::size_t i = 1; i <= extra; ++i) {
    if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // The smallest value each length may carry, which turns away overlong forms: C0 80 decodes to 0,
  // below the 80h that two bytes need. Surrogates and values over 10FFFFh fail as well.
  static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += extra + 1;
  return true;
}

std::string CodePointName(char32_t cp) {
  const char* digits = "0123456789ABCDEF";
  std::string hex;
  // Four digits up to FFFFh and six above it, so 1F600h is named U+01F600.
  for (int shift = cp > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex += digits[(cp >> shift) & 15];
  return "U+" + hex;
}

namespace {

// A link's start or end or an anchor: \l[TARGET], \L, \a[NAME]; in the
// brackets \] is a ] and \\ a backslash, and no control character.
bool ReadMark(std::string_view text, std::size_t& pos, ByteString& out, std::string& error, TextReading* reading) {
  const char c = text[pos + 1];
  if (!reading || !reading->marks) {
    error = std::string("\\") + c + " (a link or an anchor) stands only in a text line";
    return false;
  }
  SourceMark mark{c == 'l'   ? MarkKind::kLinkStart
                  : c == 'L' ? MarkKind::kLinkEnd
                             : MarkKind::kAnchor,
                  {},
                  reading->line,
                  reading->columnBase + ColumnAt(text, pos)};
  pos += 2;
  if (c != 'L') {
    if (pos >= text.size() || text[pos] != '[') {
      error = std::string("write \\") + c + (c == 'l' ? "[TARGET]" : "[NAME]");
      return false;
    }
    for (++pos; pos < text.size() && text[pos] != ']'; ++pos) {
      if (text[pos] == '\\' && pos + 1 < text.size() && (text[pos + 1] == ']' || text[pos + 1] == '\\')) ++pos;
      if (static_cast<unsigned char>(text[pos]) < 0x20 || text[pos] == 0x7F) {
        error = "a control character in a link's target or an anchor's name";
        return false;
      }
      mark.text.push_back(text[pos]);
    }
    if (pos >= text.size()) {
      error = std::string("\\") + c + "[ has no closing ]";
      return false;
    }
    ++pos;
    if (mark.text.empty() || (c == 'a' && mark.text.size() > 255)) {
      error = c == 'l' ? "a link needs a target" : "an anchor needs a name of 1 to 255 bytes";
      return false;
    }
  }
  AppendMark(out, reading->marks->size());
  reading->marks->push_back(std::move(mark));
  return true;
}

// The bytes of one escape, at the start of a text line when atLineStart.
bool ReadEscape(std::string_view text, std::size_t& pos, EscapeContext context, ByteString& out,
                std::string& error, TextReading* reading) {
  if (pos + 1 >= text.size()) {
    error = "a backslash ends the line (write \\\\ for a backslash)";
    return false;
  }
  char c = text[pos + 1];
  bool line_start = pos == 0 && context == EscapeContext::TextLine;
  if (c == 'l' || c == 'L' || c == 'a') return ReadMark(text, pos, out, error, reading);
  pos += 2;
  switch (c) {
    case '\\': out.push_back('\\'); return true;
    case '@': out.push_back('@'); return true;
    case 's': out.push_back(' '); return true;
    case 't': out.push_back(0x09); return true;
    case 'b': out.push_back(0x06); return true;
    case 'B': out.push_back(0x05); return true;
    case 'i': out.push_back(0x10); return true;
    case 'I': out.push_back(0x11); return true;
    case 'u': out.push_back(0x03); return true;
    case 'U': out.push_back(0x04); return true;
    case 'f': out.push_back(0x0C); return true;
    case '~':
      if (reading && context == EscapeContext::TextLine) reading->visibleTilde = true;
      out.push_back('~');
      return true;
    case '[':
    case '-':
      // An empty underline pair in front keeps the line from beginning with
      // "[X" or "-C-" and takes no column.
      if (line_start) {
        out.push_back(0x03);
        out.push_back(0x04);
      }
      out.push_back(static_cast<std::uint8_t>(c));
      return true;
    case 'x': {
      int hi = pos < text.size() ? HexValue(text[pos]) : -1;
      int lo = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
      if (hi < 0 || lo < 0) {
        error = "\\x needs two hexadecimal digits";
        return false;
      }
      const auto byte = static_cast<std::uint8_t>(hi * 16 + lo);
      if (reading && reading->utf8 && context != EscapeContext::CellChar && byte >= 0x7F) {
        std::string character;
        platform::AppendUtf8(character, platform::Cp437ToUnicode(byte));
        out.insert(out.end(), character.begin(), character.end());
      } else {
        out.push_back(byte);
      }
      pos += 2;
      return true;
    }
    default:
      error = std::string("unknown escape \\") + c + " (write \\\\ for a backslash)";
      return false;
  }
}

std::string ControlMessage(char32_t cp) {
  std::string message = "control character " + CodePointName(cp);
  if (cp == 0x0C) return message + " (write \\f for a form feed)";
  return message + " (write it as an escape, e.g. \\x" + HexByte(static_cast<std::uint8_t>(cp)) + ")";
}

// The bytes of one character or escape; reading decides what a character
// without a code page 437 code becomes.
bool ReadChars(std::string_view text, std::size_t& pos, EscapeContext context, ByteString& out, std::string& error,
               TextReading* reading) {
  if (text[pos] == '\\') return ReadEscape(text, pos, context, out, error, reading);
  std::size_t start = pos;
  char32_t cp = 0;
  if (!ReadUtf8(text, pos, cp)) {
    error = kNotUtf8;
    return false;
  }
  if (cp == '\t' || cp == ' ') {
    out.push_back(static_cast<std::uint8_t>(cp));
    return true;
  }
  if (cp < 0x20 || cp == 0x7F) {
    error = ControlMessage(cp);
    return false;
  }
  // A UTF-8 image keeps every character but the C1 controls as written.
  if (reading && reading->utf8 && context != EscapeContext::CellChar && cp >= 0xA0) {
    out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
               text.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
  }
  std::optional<std::uint8_t> code = platform::UnicodeToCp437(cp);
  if (!code && reading && reading->standIns) {
    StandIn stand_in = StandInFor(cp);
    reading->standIns->Add(stand_in.kind, cp, reading->line, reading->columnBase + ColumnAt(text, start));
    for (std::size_t p = 0; p < stand_in.text.size();) {
      char32_t c = 0;
      ReadUtf8(stand_in.text, p, c);
      out.push_back(*platform::UnicodeToCp437(c));
    }
    return true;
  }
  if (!code) {
    error = "character " + CodePointName(cp) + " has no code page 437 code";
    return false;
  }
  if (context == EscapeContext::TextLine && IsMeaningCode(*code)) {
    error = "character " + CodePointName(cp) + " has code " + HexByte(*code) +
            "h, which acts as a control code in a line; write its escape instead";
    return false;
  }
  out.push_back(*code);
  return true;
}

}  // namespace

std::string HexByte(std::uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

std::size_t ColumnAt(std::string_view text, std::size_t pos) {
  // Continuation bytes are not counted, so columns are characters. In "éx" the x is at byte offset
  // 2 but in column 2.
  std::size_t column = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return column;
}

bool ReadSourceChar(std::string_view text, std::size_t& pos, EscapeContext context, std::uint8_t& byte,
                    std::string& error) {
  ByteString bytes;
  if (!ReadChars(text, pos, context, bytes, error, nullptr)) return false;
  // An escaped bracket or hyphen at the start of a text line gives three bytes because of the
  // underline pair in front.
  if (bytes.size() != 1) {
    error = "one character is needed here";
    return false;
  }
  byte = bytes[0];
  return true;
}

bool UnescapeSource(std::string_view text, EscapeContext context, ByteString& out, std::string& error,
                    TextReading* reading) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Printable ASCII other than the backslash stands for itself, in code
    // page 437 too, and none of it acts as a control code.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(c);
      ++pos;
      continue;
    }
    // ReadEscape moves pos before it can fail, so the start is kept to name the right column. With
    // columnBase 4, a bad third character is reported at column 7.
    std::size_t start = pos;
    if (!ReadChars(text, pos, context, out, error, reading)) {
      if (reading) reading->errorColumn = reading->columnBase + ColumnAt(text, start);
      return false;
    }
  }
  return true;
}

namespace {

std::string Bracketed(std::string_view text) {
  std::string out = "[";
  for (char c : text) {
    if (c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out + "]";
}

}  // namespace

std::string LinkStartText(std::string_view target) { return "\\l" + Bracketed(target); }
std::string AnchorText(std::string_view name) { return "\\a" + Bracketed(name); }

std::string EscapeBytes(const ByteString& bytes, EscapeContext context, bool utf8,
                        const std::vector<std::string>* marks) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t b = bytes[i];
    bool last = i + 1 == bytes.size();
    if (b == kMark && marks && i + kMarkSize <= bytes.size()) {
      const std::size_t number = MarkNumber(bytes, i);
      if (number < marks->size()) out += (*marks)[number];
      i += kMarkSize - 1;
    } else if (const std::size_t character = utf8 && b >= 0x80 ? image::Utf8CharacterSize(bytes, i) : 0;
               character > 1) {
      out.append(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i + character));
      i += character - 1;
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b == '@' && i == 0 && context == EscapeContext::TextLine) {
      out += "\\@";
    } else if (b == ' ') {
      out += (last || context == EscapeContext::CellChar) ? "\\s" : " ";
    } else if (b == 0x09) {
      out += (last || context != EscapeContext::TextLine) ? "\\t" : "\t";
    } else if (context != EscapeContext::CellChar &&
               (b == 0x06 || b == 0x05 || b == 0x10 || b == 0x11 || b == 0x03 || b == 0x04 || b == 0x0C)) {
      const char* names = b == 0x06 ? "\\b" : b == 0x05 ? "\\B" : b == 0x10 ? "\\i" : b == 0x11 ? "\\I"
                          : b == 0x03 ? "\\u" : b == 0x04 ? "\\U" : "\\f";
      out += names;
    } else {
      char32_t glyph = platform::Cp437ToUnicode(b);
      std::optional<std::uint8_t> back = platform::UnicodeToCp437(glyph);
      bool glyph_allowed = back && *back == b && b != 0x0D &&
                          !(context == EscapeContext::TextLine && IsMeaningCode(b));
      if (glyph_allowed) {
        platform::AppendUtf8(out, glyph);
      } else {
        out += "\\x" + HexByte(b);
      }
    }
  }
  return out;
}

}  // namespace docimage
