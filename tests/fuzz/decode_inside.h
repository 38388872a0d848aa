// The property the image check guarantees: every line of an image that passes
// it decodes, as text and as screen runs, without reading past the line's CR.
#pragma once

#include <string>

#include "image/image.h"
#include "image/image_check.h"
#include "image/line_decoder.h"

namespace image::testing {

// Empty when every line decodes inside itself; otherwise what went wrong.
inline std::string DecodeEveryLine(const DocumentImage& image) {
  std::size_t count = image.header.LineCount.Value();
  LineDecoderState state;
  for (std::size_t line = 1; line <= count; ++line) {
    auto n = static_cast<std::uint16_t>(line);
    std::size_t start = LineStart(image, n);
    std::size_t end = start;
    while (image.text.bytes[end] != kLineEnd) ++end;  // the check found a CR inside the area
    for (bool keep : {false, true})
      if (GetLineText(image, state, n, keep).size() > kMaxLineText) return "line " + std::to_string(line) + ": text over 255";
    // The screen's reading: a literal marker of a compressed image may stand before a cell marker.
    std::size_t p = start;
    if (image.header.Compressed != 0 && image.text.bytes[p] == kLiteralMarker) ++p;
    NoteLineStart(state, TextByte(image, p));
    if (!state.LastLineWasCellLine) continue;
    ++p;
    while (TextByte(image, p) != kLineEnd) {
      ReadRun(image, state, p, 0x07);
      if (p > end) return "line " + std::to_string(line) + ": a run read past the CR";
    }
    if (p != end) return "line " + std::to_string(line) + ": runs stopped off the CR";
  }
  return {};
}

}  // namespace image::testing
