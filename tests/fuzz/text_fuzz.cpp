// Fuzzes the plain text import: any input gives diagnostics or a sound
// image, never a crash, with and without filling long lines.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/compiled_image.h"
#include "tools/docimage/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool wrap : {false, true}) {
    docimage::CompileOptions options;
    options.wrap = wrap;
    options.classicOnly = true;
    docimage::CompileResult result = docimage::CompileText(text, "fuzz.txt", options);
    fuzzing::AbortUnlessSound(result);
  }
  return 0;
}
