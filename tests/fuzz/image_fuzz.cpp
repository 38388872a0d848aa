// Fuzzes the image check and the line decoder: any image that passes the
// check must decode every line inside the image.
//
// Input: byte 0 selects compression; byte 1 the number of header edits
// (0..15), each three bytes (offset, little-endian, then the value); the rest
// is the start of the text area, whose CRs give the line starts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>

#include "tests/fuzz/decode_inside.h"

using namespace docimage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto image = std::make_unique<DocumentImage>();
  std::memset(&image->header, kSpareFiller, sizeof image->header);
  std::memset(image->text.bytes, ' ', kTextAreaSize);
  ImageHeader& h = image->header;
  h.Compressed = data[0] & 1;
  h.Title.length = h.BannerCount = h.SectionCount = h.SectionStartCount = h.InfoCount = 0;
  std::size_t edits = data[1] % 16;
  std::size_t at = 2;
  std::size_t textSize = size > at + 3 * edits ? size - at - 3 * edits : 0;
  const std::uint8_t* text = data + at + 3 * edits;
  if (textSize > kTextAreaSize) textSize = kTextAreaSize;
  std::memcpy(image->text.bytes, text, textSize);
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < textSize && lines < kMaxLines; ++i) {
    if (text[i] != kLineEnd) continue;
    h.LineStarts[lines++].Set(static_cast<std::uint16_t>(start));
    start = i + 1;
  }
  h.LineCount.Set(static_cast<std::uint16_t>(lines));
  for (std::size_t e = 0; e < edits && at + 3 <= size; ++e, at += 3) {
    std::size_t offset = (data[at] | (data[at + 1] << 8)) % kHeaderSize;
    ImageBytes(*image)[offset] = data[at + 2];
  }
  if (!CheckImage(*image).empty()) return 0;
  std::string fault = testing::DecodeEveryLine(*image);
  if (!fault.empty()) {
    std::fprintf(stderr, "image passed the check but %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
