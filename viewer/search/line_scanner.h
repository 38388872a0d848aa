// Finding a text in the lines of a document as F and R match it: the
// decoded text of each line (emphasis codes left out, Tabs as blanks) with
// its small letters a..z made capitals, one line at a time.
//
// A classic image is decoded once, on the first search, into one text
// (a few hundred KB at most) that every later search runs memmem over. A
// long image is not copied: its lines are read where they lie, and a run
// of lines that stores none of the bytes that could show the pattern's
// least common character is passed over whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"

namespace search {

struct LineHit {
  image::LineNumber line = 0;  // 0: none
  int position = 0;  // from 1, in the line's decoded text
};

class LineScanner {
 public:
  explicit LineScanner(const image::Document& document) : document_(document) {}
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;

  // The first line of first..last whose text holds pattern (already in
  // capitals), and where; an empty pattern is never found.
  LineHit Find(std::string_view pattern, image::LineNumber first, image::LineNumber last);

 private:
  LineHit FindInDecodedText(std::string_view pattern, image::LineNumber first, image::LineNumber last);
  LineHit FindLineByLine(std::string_view pattern, image::LineNumber first, image::LineNumber last);
  void DecodeAll();

  const image::Document& document_;
  // A classic image's lines decoded and in capitals, each followed by a
  // line end, and where each starts (one entry more, past the end).
  std::string decoded_;
  std::vector<std::uint32_t> starts_;
  // The pattern of the latest search of a long image, and the bytes that
  // store its least common character.
  std::string pattern_;
  std::vector<std::uint8_t> needles_;
  std::string line_;  // one line at a time
  image::LineDecoderState decoder_;
};

}  // namespace search
