// What every compiling fuzz target asks of a result: an image that passes
// the image check, or an error that says why there is none.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_check.h"
#include "tools/docimage/source_compiler.h"

namespace fuzzing {

inline void AbortUnlessSound(const docimage::CompileResult& result) {
  if (result.image == nullptr) {
    if (!result.error.empty()) return;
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
