// What every compiling fuzz target asks of a result: an image (classic or
// long) that passes the image check, or an error that says why there is none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "image/long_image.h"
#include "platform/deflate.h"
#include "platform/sha256.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/text_cells.h"

namespace fuzzing {

// A long image, as docimage check reads one: opened and checked whole.
inline void AbortUnlessSoundLong(const std::vector<std::uint8_t>& bytes) {
  image::longimage::LongImage view;
  view.SetTextTables(docimage::Utf8Tables());
  view.SetBlockExpander(platform::Inflate);
  std::string fault = view.Open(bytes);
  if (fault.empty()) fault = view.CheckFully(platform::Sha256);
  if (!fault.empty()) {
    std::fprintf(stderr, "the long image is not sound: %s\n", fault.c_str());
    std::abort();
  }
}

inline void AbortUnlessSound(const docimage::CompileResult& result) {
  if (result.image == nullptr) {
    if (!result.error.empty()) return;
    if (!result.longImage.empty()) return AbortUnlessSoundLong(result.longImage);
    std::fprintf(stderr, "no image and no error\n");
    std::abort();
  }
  const std::string fault = image::CheckImage(*result.image);
  if (!fault.empty()) {
    std::fprintf(stderr, "the image is not sound: %s\n", fault.c_str());
    std::abort();
  }
}

}  // namespace fuzzing
