// A maximal classic image for the benchmarks: two or three phrase codes a
// line (words such as " will ", " your "), as many lines as an image holds,
// so that the text area ends full.
#pragma once

#include <cstddef>
#include <string>

#include "image/image.h"
#include "tests/support/viewer_fixture.h"

namespace bench {

inline viewer_test::ImageBuilder MaximalImage() {
  viewer_test::ImageBuilder image;
  image.Compressed();
  for (std::size_t line = 0; line < image::kMaxLines; ++line) {
    std::string codes;
    for (std::size_t k = 0, n = line < 14112 ? 3 : 2; k < n; ++k) codes += static_cast<char>(0x7F + (line + k) % 5);
    image.Line(codes);
  }
  return image;
}

}  // namespace bench
