// Turning the bytes an author wrote into the stored bytes of a line: phrase
// codes for compressed ordinary lines, escapes for cell lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/docimage/text_cells.h"

namespace docimage {

// Phrase codes chosen so that the line takes the fewest bytes possible (an
// optimal choice over the whole line). The text must hold no byte 7Fh..FEh.
ByteString CompressOptimal(const ByteString& text);
// Longest phrase first, left to right; for comparison only.
ByteString CompressGreedy(const ByteString& text);

struct EncodedLine {
  ByteString bytes;   // without the CR
  std::string error;  // why the text cannot be stored (bytes then empty)
};

// The stored form of an ordinary line whose author bytes are text (Tabs,
// emphasis codes and all). It always decodes back to exactly text: with
// compression a line that needs it becomes a literal line. A UTF-8 line is
// at most 255 cells wide and never compressed.
EncodedLine EncodeTextLine(const ByteString& text, bool compressed, bool force_literal,
                           Charset charset = Charset::kCp437);

// The plain-text length of an ordinary line's author bytes (a Tab counts 8).
std::size_t PlainTextLength(const ByteString& text);

// The values of a cell line with the escapes the decoder needs, behind the
// marker (1Bh with colours, 00h without).
ByteString EncodeCellLine(const ByteString& values, bool with_colours);

}  // namespace docimage
