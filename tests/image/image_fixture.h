// Builds small images by hand, line by line, for the image tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "image/utf8_text.h"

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

// Clusters for the tests of how the image code uses the tables it is given
// (not a width table): a character of three or four bytes takes two cells,
// and U+0301 joins the character before it.
inline ClusterCells TwoCellClusters(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t size = std::max<std::size_t>(Utf8CharacterSize(bytes, 0), 1);
  const int width = size >= 3 ? 2 : 1;
  while (text.substr(size).starts_with("\xCC\x81")) size += 2;
  return {size, width};
}

inline std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Code page 437's box corner C9h, for the tables' cp437 function.
inline char32_t BoxCorner(std::uint8_t b) { return b == 0xC9 ? U'\u2554' : U'?'; }

}  // namespace image::testing
