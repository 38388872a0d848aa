// Text read as UTF-8 and written in code page 437, as Markdown and plain
// text inputs are.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tools/docimage/diagnostics.h"
#include "tools/docimage/line_filler.h"
#include "tools/docimage/transliteration.h"

namespace docimage {

// Turns UTF-8 text (one line, or part of one, starting at line and column)
// into code page 437 bytes. A Tab stays one when keep_tabs is set and is a
// blank otherwise; other control characters become blanks. A character
// without a code, or whose code has a meaning in a line, gets its stand-in,
// counted in stand_ins; with strict it is an error instead, written as "?".
// With utf8 (the text of a UTF-8 image) every character from U+00A0 on is
// kept as its UTF-8; the C1 controls still get stand-ins.
struct Cp437Writer {
  bool strict = false;
  StandInTally* stand_ins = nullptr;
  std::vector<Diagnostic>* out = nullptr;
  bool utf8 = false;
  ByteString Write(std::string_view text, std::size_t line, bool keep_tabs, std::size_t column = 1) const;
};

// Invalid UTF-8 and control characters other than Tab, CR and form feed,
// found before anything else reads the text.
void CheckCharacters(std::string_view text, std::vector<Diagnostic>& out);

}  // namespace docimage
