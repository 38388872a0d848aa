// The damaged lines an output met, and the one message that names them.
#include "viewer/core/damaged_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace viewer {
namespace {

TEST(DamagedLines, NamesRangesOnce) {
  struct Case {
    std::vector<image::LineNumber> lines;
    std::string message;
  } cases[] = {
      {{7}, "damaged image: line 7 was left blank"},
      {{5, 6, 7, 8, 9}, "damaged image: lines 5-9 were left blank"},
      {{5, 6, 12}, "damaged image: lines 5-6 and 12 were left blank"},
      {{1, 3, 4, 20, 21, 22, 40}, "damaged image: lines 1, 3-4, 20-22 and 40 were left blank"},
      {{8, 8, 9}, "damaged image: lines 8-9 were left blank"},
  };
  for (const Case& c : cases) {
    DamagedLines damaged;
    EXPECT_FALSE(damaged.Any());
    for (image::LineNumber line : c.lines) damaged.Note(line);
    EXPECT_TRUE(damaged.Any());
    EXPECT_EQ(damaged.Message(), c.message);
    std::string row_message = c.message;  // the status row's starts with a capital
    row_message[0] = 'D';
    EXPECT_EQ(damaged.RowMessage(), row_message);
  }
}

// A long image damaged in one place: exactly the lines whose text cannot be
// read are noted, and a classic image has none.
TEST(DamagedLines, AreTheLinesThatCannotBeRead) {
  viewer_test::ImageBuilder image;
  image.NumberedLines(100'000);
  image::Document whole = image.BuildLong();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(whole.ImageBytes().begin(), whole.ImageBytes().end());
  (*bytes)[bytes->size() / 2] ^= 0x40;
  image::longimage::LongImage long_image;
  ASSERT_EQ(long_image.Open(*bytes), "");
  const image::Document damaged_document(std::move(long_image), bytes);
  DamagedLines damaged;
  image::LineDecoderState decoder;
  std::vector<image::LineNumber> blank;
  for (image::LineNumber line = 1; line <= damaged_document.LineCount(); ++line) {
    const std::string text = damaged_document.GetLineText(line, decoder, false);
    if (text != "Line " + std::to_string(line)) blank.push_back(line);
    damaged.Check(damaged_document, line);
  }
  ASSERT_FALSE(blank.empty());
  EXPECT_LT(blank.size(), 10'000u) << "one block's lines, not the document";
  DamagedLines expected;
  for (image::LineNumber line : blank) expected.Note(line);
  EXPECT_EQ(damaged.Message(), expected.Message());

  DamagedLines none;
  const image::Document classic(viewer_test::ImageBuilder().NumberedLines(30).Build());
  for (image::LineNumber line = 1; line <= 30; ++line) none.Check(classic, line);
  EXPECT_FALSE(none.Any());
}

}  // namespace
}  // namespace viewer
