// Finding a text in the lines of a document as F and R match it: the
// decoded text of each line (emphasis codes left out, Tabs as blanks) with
// its small letters a..z made capitals, one line at a time.
//
// A classic image is decoded once, on the first search, into one text
// (a few hundred KB at most) that every later search runs memmem over. A
// long image is not copied: its lines are read where they lie, and a run
// of lines whose stored bytes all show as themselves and do not hold the
// pattern is passed over whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"
#include "viewer/search/byte_search.h"
#include "viewer/search/utf8_find.h"

namespace search {

struct LineHit {
  image::LineNumber line = 0;  // 0: none
  int position = 0;  // from 1, in the line's decoded text
  int length = 0;  // bytes of the decoded text the hit covers
};

class LineScanner {
 public:
  explicit LineScanner(const image::Document& document) : document_(document), pages_(document) {}
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;

  // The first line of first..last whose text holds pattern (already in
  // capitals), and where; an empty pattern is never found.
  LineHit Find(std::string_view pattern, image::LineNumber first, image::LineNumber last);
  // The same in a UTF-8 image, by the finder's rules.
  LineHit Find(const Utf8Finder& finder, image::LineNumber first, image::LineNumber last);

 private:
  LineHit FindInDecodedText(std::string_view pattern, image::LineNumber first, image::LineNumber last);
  LineHit FindLineByLine(std::string_view pattern, image::LineNumber first, image::LineNumber last);
  void DecodeAll();

  const image::Document& document_;
  // A classic image's lines decoded and in capitals, each followed by a
  // line end, and where each starts (one entry more, past the end).
  std::string decoded_;
  std::vector<std::uint32_t> starts_;
  // The pattern of the latest search of a long image, as stored bytes show
  // it, and the bytes that do not show as themselves for it.
  std::string pattern_;
  BytePattern stored_;
  Breakers breakers_;
  ReadPages pages_;
  std::string line_;  // one line at a time
  image::LineDecoderState decoder_;
};

}  // namespace search
