#include "tools/docimage/cp437_text.h"

#include <optional>

#include "platform/cp437.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

ByteString Cp437Writer::Write(std::string_view text, std::size_t line, bool keep_tabs, std::size_t column) const {
  ByteString bytes;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    if (!ReadUtf8(text, pos, cp)) {
      ++pos;
      cp = 0xFFFD;
    }
    if (cp == '\t') {
      bytes.push_back(keep_tabs ? std::uint8_t{0x09} : std::uint8_t{' '});
      continue;
    }
    if (cp < 0x20 || cp == 0x7F) {
      bytes.push_back(' ');
      continue;
    }
    if (utf8 && cp >= 0xA0) {
      std::string character;
      platform::AppendUtf8(character, cp);
      bytes.insert(bytes.end(), character.begin(), character.end());
      continue;
    }
    std::optional<std::uint8_t> code = platform::UnicodeToCp437(cp);
    if (code && !IsMeaningCode(*code)) {
      bytes.push_back(*code);
      continue;
    }
    if (strict) {
      if (out) out->push_back({line, column, true, "character " + CodePointName(cp) + " has no code page 437 code"});
      bytes.push_back('?');
      continue;
    }
    StandIn stand_in = code ? StandIn{StandInKind::Unknown, "?"} : StandInFor(cp);
    if (stand_ins) stand_ins->Add(stand_in.kind, cp, line, column);
    for (std::size_t p = 0; p < stand_in.text.size();) {
      char32_t c = 0;
      ReadUtf8(stand_in.text, p, c);
      bytes.push_back(*platform::UnicodeToCp437(c));
    }
  }
  return bytes;
}

void CheckCharacters(std::string_view text, std::vector<Diagnostic>& out) {
  std::size_t line = 1, column = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = static_cast<unsigned char>(text[pos]);
    ++column;
    char32_t cp = 0;
    if (c == '\n') {
      ++line;
      column = 0;
      ++pos;
    } else if (!ReadUtf8(text, pos, cp)) {
      out.push_back({line, column, true, kNotUtf8});
      ++pos;
    } else if ((cp < 0x20 && cp != '\t' && cp != '\r' && cp != 0x0C) || cp == 0x7F) {
      out.push_back({line, column, true,
                     "control character " + CodePointName(cp) + (cp == 0 ? " (is this a binary file?)" : "")});
    }
  }
}

}  // namespace docimage
