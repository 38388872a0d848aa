// Text-area bytes of an image as stored, as longest-phrase-first would store
// the same ordinary lines, and without phrases.
#pragma once

#include <cstring>
#include <string_view>

#include "image/image.h"
#include "image/line_decoder.h"
#include "image/phrase_table.h"
#include "tools/docimage/phrase_encoder.h"

namespace docimage {

// Totals over all lines, with one byte per line for its end; optimal is simply the size as stored,
// so it is only as good as the encoder that made the image.
struct PhraseBytes {
  std::size_t optimal = 0, greedy = 0, plain = 0;
};

inline PhraseBytes CountPhraseBytes(const image::DocumentImage& image) {
  PhraseBytes bytes;
  for (std::size_t line = 1; line <= image.header.LineCount.Value(); ++line) {
    const std::uint8_t* p = image.text.bytes + image::LineStart(image, static_cast<std::uint16_t>(line));
    ByteString stored(p, static_cast<const std::uint8_t*>(std::memchr(p, image::kLineEnd, image::kTextAreaSize)));
    bytes.optimal += stored.size() + 1;
    bool ordinary = !stored.empty() && stored[0] != image::kLiteralMarker && stored[0] != image::kColourCellMarker &&
                    stored[0] != image::kPlainCellMarker;
    if (!ordinary) {
      bytes.greedy += stored.size() + 1;
      bytes.plain += stored.size() + 1;
      continue;
    }
    ByteString text;
    for (std::uint8_t b : stored) {
      if (image::IsPhraseCode(b)) {
        std::string_view phrase = image::PhraseFor(b).Text();
        text.insert(text.end(), phrase.begin(), phrase.end());
      } else {
        text.push_back(b);
      }
    }
    bytes.greedy += CompressGreedy(text).size() + 1;
    bytes.plain += text.size() + 1;
  }
  return bytes;
}

}  // namespace docimage
