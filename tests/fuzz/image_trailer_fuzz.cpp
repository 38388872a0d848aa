// Fuzzes the trailer that binds an image to an executable, read from bytes
// and from a file: both readers agree, and an image found is exactly the
// bytes before a sound trailer, so that stripping it leaves the executable
// it was bound to.
//
// Input: byte 0: bit 0 takes a raw image too, bits 1..7 the bytes cut off
// the end (0..127); byte 1: the number of edits (0..7), each three bytes (a
// position, little-endian, counted back from the end: in the trailer when
// its top bit is set, else anywhere; then a value XORed in); the rest is the
// executable the image is bound to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "tests/fuzz/scratch.h"
#include "tests/output/temp_dir.h"

using namespace image;

namespace {

[[noreturn]] void Found(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Any image will do: the trailer does not look inside it.
const DocumentImage& SomeImage() {
  static const std::unique_ptr<DocumentImage> image = [] {
    auto made = std::make_unique<DocumentImage>();
    std::uint8_t* bytes = ImageBytes(*made);
    for (std::size_t i = 0; i < kImageSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return made;
  }();
  return *image;
}

bool SameImage(const DocumentImage& a, const DocumentImage& b) {
  return std::memcmp(ImageBytes(a), ImageBytes(b), kImageSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static output_test::TempDir folder{fuzzing::ScratchBase()};
  static const std::string path = folder.File("bound");
  const bool allowRaw = data[0] & 1;
  const std::size_t cut = data[0] >> 1;
  const std::size_t edits = data[1] % 8;
  if (size < 2 + 3 * edits) return 0;
  // The image and its trailer are made once; an input adds its executable.
  static const std::vector<std::uint8_t> bound = AppendImage({}, SomeImage());
  std::vector<std::uint8_t> bytes(data + 2 + 3 * edits, data + size);
  bytes.insert(bytes.end(), bound.begin(), bound.end());
  for (std::size_t e = 0; e < edits; ++e) {
    const std::uint8_t* edit = data + 2 + 3 * e;
    std::size_t back = edit[0] | ((edit[1] & 0x7F) << 8);
    back = (edit[1] & 0x80) ? back % kTrailerSize : back % bytes.size();
    bytes[bytes.size() - 1 - back] ^= edit[2];
  }
  bytes.resize(bytes.size() - std::min(cut, bytes.size()));

  LoadedImage fromBytes = ImageFromBytes(bytes, allowRaw);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  LoadedImage fromFile = allowRaw ? LoadImageFromFile(path) : LoadImageFromExecutable(path);
  if (!fromBytes.image != !fromFile.image) Found("the two readers disagree");
  if (!fromBytes.image) {
    if (fromBytes.error.empty() || fromBytes.error.find('\n') != std::string::npos) Found("a refusal without its one line");
    return 0;
  }
  if (!SameImage(*fromBytes.image, *fromFile.image)) Found("the two readers found different images");
  if (!HasImageTrailer(bytes)) {
    if (bytes.size() != kImageSize || std::memcmp(bytes.data(), ImageBytes(*fromBytes.image), kImageSize) != 0)
      Found("a raw image that is not the file");
    return 0;
  }
  // What binding it again would give, without a third checksum: the
  // executable before the image, then the image, then a trailer.
  const std::size_t executable = bytes.size() - kTrailerSize - kImageSize;
  if (StripImage(bytes).size() != executable) Found("stripping leaves another executable");
  if (std::memcmp(bytes.data() + executable, ImageBytes(*fromBytes.image), kImageSize) != 0) Found("the image found is not the bytes before the trailer");
  return 0;
}
