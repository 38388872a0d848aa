// Fuzzes the image check and the line decoder: any image that passes the
// check must decode every line inside the image.
//
// Input: byte 0 selects compression; byte 1 the number of header edits
// (0..15), each three bytes (offset, little-endian, then the value); the rest
// is the start of the text area, whose CRs give the line starts.
//
// One image serves every input and is put back afterwards, but only in the
// parts the input touched, so that an input costs what it holds rather than
// the whole image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "tests/fuzz/decode_inside.h"

using namespace image;

namespace {

// The image before any input: header filler, blank text, no strings.
std::unique_ptr<DocumentImage> BlankImage() {
  auto image = std::make_unique<DocumentImage>();
  std::memset(&image->header, kSpareFiller, sizeof image->header);
  std::memset(image->text.bytes, ' ', kTextAreaSize);
  ImageHeader& h = image->header;
  h.Title.length = h.BannerCount = h.SectionCount = h.SectionStartCount = h.InfoCount = 0;
  return image;
}

const DocumentImage& Blank() {
  static const std::unique_ptr<DocumentImage> blank = BlankImage();
  return *blank;
}

// The shared image, and what an input changed in it.
class Workspace {
 public:
  Workspace() : image_(BlankImage()) {}
  DocumentImage& image() { return *image_; }

  void TouchedText(std::size_t size) { text_ = size; }
  void TouchedHeaderByte(std::size_t offset) { header_bytes_.push_back(offset); }
  void TouchedLineStarts(std::size_t count) { line_starts_ = count; }

  // Back to the blank image.
  void Reset() {
    const DocumentImage& blank = Blank();
    std::memset(image_->text.bytes, ' ', text_);
    std::memcpy(image_->header.LineStarts, blank.header.LineStarts, line_starts_ * sizeof(LeWord));
    image_->header.LineCount = blank.header.LineCount;
    image_->header.Compressed = blank.header.Compressed;
    for (std::size_t offset : header_bytes_) ImageBytes(*image_)[offset] = ImageBytes(blank)[offset];
    header_bytes_.clear();
    text_ = line_starts_ = 0;
  }

 private:
  std::unique_ptr<DocumentImage> image_;
  std::vector<std::size_t> header_bytes_;
  std::size_t text_ = 0, line_starts_ = 0;
};

struct ResetAfterwards {
  Workspace& workspace;
  ~ResetAfterwards() { workspace.Reset(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static Workspace workspace;
  ResetAfterwards reset{workspace};
  DocumentImage& image = workspace.image();
  ImageHeader& h = image.header;
  h.Compressed = data[0] & 1;
  std::size_t edits = data[1] % 16;
  std::size_t at = 2;
  std::size_t textSize = size > at + 3 * edits ? size - at - 3 * edits : 0;
  const std::uint8_t* text = data + at + 3 * edits;
  if (textSize > kTextAreaSize) textSize = kTextAreaSize;
  std::memcpy(image.text.bytes, text, textSize);
  workspace.TouchedText(textSize);
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < textSize && lines < kMaxLines; ++i) {
    if (text[i] != kLineEnd) continue;
    h.LineStarts[lines++].Set(static_cast<std::uint16_t>(start));
    start = i + 1;
  }
  workspace.TouchedLineStarts(lines);
  h.LineCount.Set(static_cast<std::uint16_t>(lines));
  for (std::size_t e = 0; e < edits && at + 3 <= size; ++e, at += 3) {
    std::size_t offset = (data[at] | (data[at + 1] << 8)) % kHeaderSize;
    workspace.TouchedHeaderByte(offset);
    ImageBytes(image)[offset] = data[at + 2];
  }
  if (!CheckImage(image).empty()) return 0;
  std::string fault = testing::DecodeEveryLine(image);
  if (!fault.empty()) {
    std::fprintf(stderr, "image passed the check but %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
