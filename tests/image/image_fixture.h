// Builds small images by hand, line by line, for the image tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"

namespace image::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An image whose lines are the given byte strings, packed one after another
// (each followed by CR), the rest of the text area blank.
inline std::unique_ptr<DocumentImage> MakeImage(const std::vector<Bytes>& lines, bool compressed = false) {
  auto image = std::make_unique<DocumentImage>();
  std::memset(&image->header, kSpareFiller, sizeof image->header);
  std::memset(image->text.bytes, ' ', kTextAreaSize);
  ImageHeader& h = image->header;
  h.Title.length = 0;
  h.BannerCount = 0;
  h.SectionCount = 0;
  h.SectionStartCount = 0;
  h.InfoCount = 0;
  h.Compressed = compressed ? 1 : 0;
  h.LineCount.Set(static_cast<std::uint16_t>(lines.size()));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    h.LineStarts[i].Set(static_cast<std::uint16_t>(offset));
    if (!lines[i].empty()) std::memcpy(image->text.bytes + offset, lines[i].data(), lines[i].size());
    offset += lines[i].size();
    image->text.bytes[offset++] = kLineEnd;
  }
  return image;
}

}  // namespace image::testing
