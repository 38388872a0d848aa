#include "image/image_store.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/crc32.h"
#include "platform/files.h"
#include "tests/image/image_fixture.h"

namespace image {
namespace {

using testing::B;
using testing::Bytes;
using testing::MakeImage;

// The two bytes differ, so a swapped order shows.
TEST(ImageStore, WordsAreLittleEndian) {
  LeWord w{};
  w.Set(0x1234);
  EXPECT_EQ(w.bytes[0], 0x34);
  EXPECT_EQ(w.bytes[1], 0x12);
  EXPECT_EQ(w.Value(), 0x1234);
}

// 0xCBF43926 is the well-known check value of the common CRC-32 for these nine digits.
TEST(ImageStore, Crc32OfAKnownText) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xCBF43926u);
}

// Lengths below, at and past the eight bytes taken at a step, and every
// byte value in every position of the step.
TEST(ImageStore, Crc32OfKnownTextsOfManyLengths) {
  std::string every;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // At eight bytes a step, 43 bytes make five steps and three bytes over, 32 make four steps, 768
  // make 96, and the empty text none.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"", 0x00000000u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
      {every, 0xB0C0DF2Au},
  };
  for (const auto& [text, crc] : cases)
    EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), crc) << text.size() << " bytes";
}

TEST(ImageStore, AnAppendedImageComesBackAndReplacesAnEarlierOne) {
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x
  // escape.
  Bytes program = B("\x7F" "ELF program bytes");
  auto first = MakeImage({B("first")});
  auto second = MakeImage({B("second")});
  Bytes once = AppendImage(program, *first);
  Bytes rebound = AppendImage(StripImage(once), *second);
  // Room for one image and one trailer only: the first image must be gone, not buried under the
  // second.
  EXPECT_EQ(rebound.size(), program.size() + kImageSize + kTrailerSize);
  EXPECT_EQ(StripImage(rebound), program);
  LoadedImage loaded = ImageFromBytes(rebound, false);
  ASSERT_NE(loaded.image, nullptr) << loaded.error;
  EXPECT_EQ(std::memcmp(ImageBytes(*loaded.image), ImageBytes(*second), kImageSize), 0);
}

// The change gets the 7 bytes of "program", the image and the trailer, in that order. The error is
// compared whole, not by a piece.
struct LoadCase {
  const char* name;
  std::function<void(Bytes&)> change;
  bool allowRaw;
  const char* error;  // empty: loads
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ImageFromBytesTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ImageFromBytesTest, LoadsOrSaysWhy) {
  auto image = MakeImage({B("x")});
  Bytes bytes = AppendImage(B("program"), *image);
  GetParam().change(bytes);
  LoadedImage loaded = ImageFromBytes(bytes, GetParam().allowRaw);
  EXPECT_EQ(loaded.error, GetParam().error);
  // An image comes back exactly when there is no error.
  EXPECT_EQ(loaded.image == nullptr, !loaded.error.empty());
  // The same through a file, as the viewer and the tool read it.
  std::string path = (std::filesystem::temp_directory_path() / ("image_store_load_" + std::to_string(::getpid()) + "_" + GetParam().name)).string();
  // The process id and the case's name in the path keep tests running at the same time apart.
  // Without the file the checks below mean nothing, so a failure stops here.
  ASSERT_EQ(platform::ReplaceFile(path, bytes, 0644), 0);
  // The loader follows allowRaw, so the file is held to the same rule as the bytes in memory.
  LoadedImage from_file = GetParam().allowRaw ? LoadImageFromFile(path) : LoadImageFromExecutable(path);
  EXPECT_EQ(from_file.error, GetParam().error);
  // A reader checks its own image with the platform's CRC-32, which must agree.
  EXPECT_EQ(ImageFromBytes(bytes, GetParam().allowRaw, platform::Crc32).error, GetParam().error);
  // Cases that must fail have no image to compare, and a null pointer must not be followed.
  if (loaded.image && from_file.image) {
    EXPECT_EQ(std::memcmp(ImageBytes(*loaded.image), ImageBytes(*from_file.image), kImageSize), 0);
  }
  std::filesystem::remove(path);
}

// Truncated takes 20 bytes off the front: the 7 of the program and 13 of the image, so too little
// is left before the trailer. FlippedByte hits byte 93 of the image.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageFromBytesTest,
    ::testing::Values(
        LoadCase{"Bound", [](Bytes&) {}, false, ""},
        LoadCase{"NoImage", [](Bytes& b) { b = B("just a program"); }, false, "no document image"},
        LoadCase{"RawRefusedForExecutables", [](Bytes& b) { b.assign(b.begin() + 7, b.end() - kTrailerSize); }, false,
                 "no document image"},
        LoadCase{"RawFile", [](Bytes& b) { b.assign(b.begin() + 7, b.end() - kTrailerSize); }, true, ""},
        LoadCase{"FlippedByte", [](Bytes& b) { b[100] ^= 1; }, false, "damaged image: its checksum does not match"},
        LoadCase{"WrongSize", [](Bytes& b) { b[b.size() - 8] ^= 1; }, false, "damaged image: its size is wrong"},
        LoadCase{"Truncated", [](Bytes& b) { b.erase(b.begin(), b.begin() + 20); }, false,
                 "damaged image: its size is wrong"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace image
