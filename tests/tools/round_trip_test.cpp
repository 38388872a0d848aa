#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fuzz/decode_inside.h"
#include "tests/tools/random_image.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"

namespace docimage {
namespace {

bool SameImage(const image::DocumentImage& a, const image::DocumentImage& b) {
  return std::memcmp(image::ImageBytes(a), image::ImageBytes(b), image::kImageSize) == 0;
}

std::vector<std::filesystem::path> DocumentSources() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path root = DOCVIEW_SOURCE_DIR "/documents";
  for (const auto& dir : {root, root / "samples"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".docsrc") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of failures stable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are stored.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RoundTrip, EveryDocumentDumpsToAPlainSourceThatRebuildsIt) {
  std::vector<std::filesystem::path> files = DocumentSources();
  ASSERT_GE(files.size(), 10u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    CompileOptions classic;  // as the package builds them (the handbook's links left out)
    classic.classicOnly = true;
    CompileResult built = CompileSource(ReadText(path), path.string(), classic);
    ASSERT_NE(built.image, nullptr) << built.error;
    std::string dumped = DumpImage(*built.image);
    for (const char* exact : {"\n@patch", "\n@bytes", "\n@at ", "\n@#"})
      EXPECT_EQ(("\n" + dumped).find(exact), std::string::npos) << exact;
    CompileResult again = CompileSource(dumped, "dump");
    ASSERT_NE(again.image, nullptr) << again.error;
    EXPECT_TRUE(SameImage(*built.image, *again.image));
    EXPECT_EQ(DumpImage(*again.image), dumped);
  }
}

TEST(RoundTrip, RandomSoundImagesRebuildByteForByte) {
  testing::RandomImages images(20261222);
  for (int round = 0; round < 150; ++round) {
    auto image = images.Next();
    std::string dumped = DumpImage(*image);
    CompileResult rebuilt = CompileSource(dumped, "dump");
    ASSERT_NE(rebuilt.image, nullptr) << "round " << round << ": " << rebuilt.error;
    ASSERT_TRUE(SameImage(*image, *rebuilt.image)) << "round " << round << "\n" << dumped.substr(0, 2000);
    EXPECT_EQ(image::testing::DecodeEveryLine(*image), "") << "round " << round;
  }
}

}  // namespace
}  // namespace docimage
