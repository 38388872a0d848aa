// Fuzzes the source compiler and the dumper: any source that compiles must
// dump to a source that compiles to the same image, byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  docimage::CompileResult built = docimage::CompileSource(source, "fuzz.docsrc");
  if (!built.image) return 0;
  std::string dumped = docimage::DumpImage(*built.image);
  docimage::CompileResult again = docimage::CompileSource(dumped, "dump");
  if (!again.image ||
      std::memcmp(image::ImageBytes(*built.image), image::ImageBytes(*again.image), image::kImageSize) != 0) {
    std::fprintf(stderr, "the dump does not rebuild the image: %s\n%s\n", again.error.c_str(), dumped.c_str());
    std::abort();
  }
  return 0;
}
