// Fuzzes the plain text import: any input gives diagnostics or a sound
// image, never a crash, with and without filling long lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image/image_check.h"
#include "tools/docimage/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool wrap : {false, true}) {
    docimage::CompileOptions options;
    options.wrap = wrap;
    options.classicOnly = true;
    docimage::CompileResult result = docimage::CompileText(text, "fuzz.txt", options);
    if (result.image == nullptr) {
      if (result.error.empty()) {
        std::fprintf(stderr, "no image and no error\n");
        std::abort();
      }
      continue;
    }
    std::string fault = image::CheckImage(*result.image);
    if (!fault.empty()) {
      std::fprintf(stderr, "the image is not sound: %s\n", fault.c_str());
      std::abort();
    }
  }
  return 0;
}
