// A generator of random sound images for round-trip tests: random settings
// and spare bytes, every line kind, non-canonical escapes and phrase choices,
// and lines placed anywhere in the text area, shared or with gaps.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "image/image_check.h"
#include "image/line_decoder.h"
#include "image/phrase_table.h"

namespace docimage::testing {

class RandomImages {
 public:
  explicit RandomImages(unsigned seed) : random_(seed) {}

  std::unique_ptr<image::DocumentImage> Next() {
    for (;;) {
      auto image = Candidate();
      if (CheckImage(*image).empty()) return image;
    }
  }

 private:
  using Bytes = std::vector<std::uint8_t>;

  // n must not be zero, because it is the divisor; the result lies in 0..n-1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(random_()); }
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }

  template <std::size_t N>
  void RandomString(image::ShortString<N>& s) {
    s.length = static_cast<std::uint8_t>(Below(N + 1));
  }

  std::unique_ptr<image::DocumentImage> Candidate() {
    auto image = std::make_unique<image::DocumentImage>();
    std::uint8_t* raw = image::ImageBytes(*image);
    bool tidy = Chance(50);  // standard filler, or noise everywhere
    for (std::size_t i = 0; i < image::kImageSize; ++i)
      raw[i] = tidy ? (i < image::kHeaderSize ? image::kSpareFiller : ' ') : Byte();
    image::ImageHeader& h = image->header;
    h.Compressed = Chance(45) ? 0 : Chance(80) ? 1 : Byte();
    std::size_t lines = 1 + Below(Chance(10) ? 2000 : 60);
    PlaceLines(*image, lines);
    RandomString(h.Title);
    h.BannerCount = static_cast<std::uint8_t>(Below(4));
    for (std::size_t i = 0; i < h.BannerCount; ++i) RandomString(h.BannerLines[i]);
    h.InfoCount = static_cast<std::uint8_t>(Below(11));
    for (std::size_t i = 0; i < h.InfoCount; ++i) RandomString(h.InfoLines[i]);
    std::size_t sections = Below(std::min<std::size_t>(57, lines + 1));
    h.SectionCount = h.SectionStartCount = static_cast<std::uint8_t>(sections);
    std::vector<std::uint16_t> starts;
    for (std::size_t i = 0; i < sections; ++i) starts.push_back(static_cast<std::uint16_t>(1 + Below(lines)));
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 0; i < sections; ++i) {
      h.SectionStarts[i].Set(starts[i]);
      RandomString(h.SectionTitles[i]);
    }
    return image;
  }

  void PlaceLines(image::DocumentImage& image, std::size_t count) {
    bool canonical = Chance(50);
    std::size_t cursor = canonical ? 0 : Below(200);
    std::vector<std::uint16_t> starts;
    for (std::size_t i = 0; i < count; ++i) {
      if (!starts.empty() && !canonical && Chance(10)) {
        image.header.LineStarts[i] = image.header.LineStarts[Below(i)];  // shares an earlier line
        continue;
      }
      Bytes line = Line(image.header.Compressed != 0);
      if (cursor + line.size() + 1 > image::kTextAreaSize) line.clear();
      if (cursor + 1 > image::kTextAreaSize) cursor = 0;  // overlapping lines then simply fail the check
      if (!line.empty()) std::memcpy(image.text.bytes + cursor, line.data(), line.size());
      image.text.bytes[cursor + line.size()] = image::kLineEnd;
      image.header.LineStarts[i].Set(static_cast<std::uint16_t>(cursor));
      starts.push_back(static_cast<std::uint16_t>(cursor));
      cursor += line.size() + 1 + (canonical ? 0 : Below(3));
    }
    image.header.LineCount.Set(static_cast<std::uint16_t>(count));
  }

  Bytes Line(bool compressed) {
    switch (Below(4)) {
      case 0: return CellLine(true);
      case 1: return CellLine(false);
      default: return OrdinaryLine(compressed);
    }
  }

  Bytes OrdinaryLine(bool compressed) {
    Bytes line;
    std::size_t width = 0;
    std::size_t length = Below(Chance(10) ? 300 : 40);
    bool literal = compressed && Chance(20);
    if (literal) line.push_back(image::kLiteralMarker);
    for (std::size_t i = 0; i < length; ++i) {
      std::uint8_t b = Chance(60) ? static_cast<std::uint8_t>(' ' + Below(95)) : Byte();
      if (b == image::kLineEnd) continue;
      bool first = line.size() == (literal ? 1u : 0u);
      if (first && (b == image::kColourCellMarker || b == image::kPlainCellMarker)) continue;
      std::size_t w = b == image::kTab                                     ? 8
                      : (compressed && !literal && image::IsPhraseCode(b)) ? image::PhraseFor(b).length
                                                                           : 1;
      if (width + w > image::kMaxLineText) break;
      width += w;
      line.push_back(b);
    }
    return line;
  }

  // Writes one run value, escaped when it must be and sometimes when it need not.
  void Value(Bytes& out, std::uint8_t v, bool next_may_be_nul) {
    static const std::uint8_t digits[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, '1', '2', 0, 0, '3'};
    // Values 09h, 0Ah, 0Dh, 1Ah and 1Bh have the escape digits '1' to '5'; zero here means that
    // the value has no digit of its own.
    std::uint8_t digit = v < sizeof digits ? digits[v] : v == 0x1A ? '4' : v == 0x1B ? '5' : 0;
    if (digit != 0) {
      out.insert(out.end(), {0, 0, digit});
    } else if (v == 0 && (next_may_be_nul || Chance(30))) {
      // Any third byte outside '1'..'5' stands for zero, so a random one exercises forms that the
      // encoder, which writes '0', does not produce.
      std::uint8_t d = Byte();
      while (d >= '1' && d <= '5') d = Byte();
      out.insert(out.end(), {0, 0, d});
    } else {
      out.push_back(v);
    }
  }

  Bytes CellLine(bool with_colours) {
    Bytes line{with_colours ? image::kColourCellMarker : image::kPlainCellMarker};
    std::size_t runs = Below(8);
    std::size_t width = 0;
    Bytes values;
    for (std::size_t r = 0; r < runs; ++r) {
      if (with_colours) values.push_back(Chance(20) ? 0 : Byte());
      values.push_back(Chance(20) ? 0 : Byte());
      std::uint8_t count = static_cast<std::uint8_t>(Below(std::min<std::size_t>(256 - width, 80)));
      width += count;
      values.push_back(count);
    }
    // A lone 00h must not be followed by a byte 00h; escape it when the next
    // value could begin with one.
    for (std::size_t i = 0; i < values.size(); ++i) {
      bool next_may_be_nul = i + 1 < values.size();
      Value(line, values[i], next_may_be_nul && (values[i + 1] == 0 || values[i + 1] == 0x09 || values[i + 1] == 0x0A ||
                                              values[i + 1] == 0x0D || values[i + 1] == 0x1A || values[i + 1] == 0x1B));
    }
    return line;
  }

  // The single source of randomness, so a seed fixes the whole series and an added or moved draw
  // changes each later image.
  std::mt19937 random_;
};

}  // namespace docimage::testing
